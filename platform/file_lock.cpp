/*
 * Takes exclusive flock locks on a path. LockPath opens a folder read-only as a directory and any
 * other path through OpenRegularFile, then locks, retrying when a signal interrupts.
 * LockReplacedFile repeats LockPath until the locked descriptor and the path name the same file.
 */
#include "file_lock.h"

#include "regular_file.h"
#include "syscalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace corvalle {

FileLock LockPath(const std::filesystem::path& path, LockWait wait, bool create) {
    FileLock lock;
    UniqueFd fd;
    std::error_code ec;
    // If is_directory fails, the error is ignored and the path is treated as a file.
    if (std::filesystem::is_directory(path, ec)) {
        fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd) {
            const int error = errno;
            lock.failure = SystemFailure(FileStep::Open, path.string(), error);
            lock.error = "cannot open " + path.string() + ": " + std::strerror(error);
        }
    } else {
        // A named pipe in the file's place would block the open for ever: refused.
        RegularFile file = OpenRegularFile(path, O_RDONLY | (create ? O_CREAT : 0));
        fd = std::move(file.fd);
        if (!fd) {
            lock.error = "cannot open " + file.message;
            lock.failure = std::move(file.failure);
        }
    }
    if (!fd) return lock;
    // With DontBlock, a lock held by another holder fails with EWOULDBLOCK, which is reported as
    // busy.
    int op = LOCK_EX | (wait == LockWait::DontBlock ? LOCK_NB : 0);
    int rc;
    while ((rc = ::flock(fd.get(), op)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int error = errno;
        lock.busy = error == EWOULDBLOCK;
        lock.failure = SystemFailure(FileStep::Lock, path.string(), error);
        lock.error = "cannot lock " + path.string() + ": " + std::strerror(error);
        return lock;
    }
    sys::AfterLock(fd.get());
    lock.fd = std::move(fd);
    return lock;
}

FileLock LockReplacedFile(const std::filesystem::path& path) {
    for (;;) {
        FileLock lock = LockPath(path, LockWait::Block, true);
        if (!lock) return lock;
        struct stat held {}, named {};
        // The device and inode numbers must match. If they differ, or either stat fails, this lock
        // is dropped at the end of the pass and the path is opened and locked again, created empty
        // if it has gone.
        if (::fstat(lock.fd.get(), &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return lock;
        // Another writer renamed a new file into place meanwhile: lock that one.
    }
}

}  // namespace corvalle
