// The lock on a file that writers replace by rename: a writer that locked the old file
// while another renamed a new one into place must lock again, or two writers would each
// hold "the" lock and one would lose the other's change. The replacement is made between
// the lock and the check through the seam's lock hook, so the test never depends on luck.
#include "file_lock.h"
#include "support/work_dir.h"
#include "syscalls.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace corvalle {
namespace {

using test::WriteFile;

class FileLockTest : public test::InWorkDir {};

// The inode a descriptor or a path stands for.
ino_t InodeOf(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}
ino_t InodeOf(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 ? info.st_ino : 0;
}

TEST_F(FileLockTest, AFileReplacedBetweenTheLockAndTheCheckIsLockedAgain) {
    struct Case {
        const char* name;
        int replacements;  // how many times another writer renames a new file into place
    } cases[] = {{"replaced once", 1}, {"replaced on every one of three tries", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("blogs.dat", "old");
        int locks = 0;
        std::vector<ino_t> locked;
        sys::ScopedLockHook hook([&](int fd) {
            ++locks;
            locked.push_back(InodeOf(fd));
            if (locks > c.replacements) return;
            // Another writer saves meanwhile: a new file renamed over the one just locked.
            WriteFile("blogs.dat.new", "new " + std::to_string(locks));
            ASSERT_EQ(std::rename("blogs.dat.new", "blogs.dat"), 0);
        });
        FileLock lock = LockReplacedFile("blogs.dat");
        ASSERT_TRUE(lock) << lock.error;
        EXPECT_EQ(locks, c.replacements + 1) << "each replaced file was let go and the new one locked";
        EXPECT_EQ(InodeOf(lock.fd.get()), InodeOf("blogs.dat")) << "the lock is on the file the path names";
        EXPECT_EQ(locked.back(), InodeOf("blogs.dat"));

        // What another writer sees: the file it opens is locked.
        FileLock other = LockPath("blogs.dat", LockWait::DontBlock);
        EXPECT_FALSE(other);
        EXPECT_TRUE(other.busy);
    }
}

TEST_F(FileLockTest, AFileLeftInPlaceIsLockedOnce) {
    WriteFile("blogs.dat", "kept");
    int locks = 0;
    sys::ScopedLockHook hook([&](int) { ++locks; });
    FileLock lock = LockReplacedFile("blogs.dat");
    ASSERT_TRUE(lock) << lock.error;
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(InodeOf(lock.fd.get()), InodeOf("blogs.dat"));
}

}  // namespace
}  // namespace corvalle
