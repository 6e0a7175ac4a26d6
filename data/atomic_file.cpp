#include "atomic_file.h"

#include "regular_file.h"
#include "syscalls.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

namespace corvalle {

namespace {

tl::unexpected<FileFailure> Failed(FileStep step, const std::filesystem::path& path) {
    return tl::unexpected(SystemFailure(step, path.string(), errno));
}

// A temporary file that is removed when it goes out of scope, unless it was committed.
class TempFile {
public:
    // Creates a new file next to `target`, never reusing or following an existing name.
    explicit TempFile(const std::filesystem::path& target) {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        const std::filesystem::path folder = target.parent_path();
        for (int attempt = 0; attempt < 100 && !fd_; ++attempt) {
            std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                               std::to_string(counter++) + "." + std::to_string(random() % 1000000) + ".tmp";
            path_ = folder.empty() ? std::filesystem::path(name) : folder / name;
            fd_ = UniqueFd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (!fd_ && errno != EEXIST) break;
        }
        if (!fd_) error_ = SystemFailure(FileStep::Create, path_.string(), errno);
    }
    ~TempFile() {
        if (!committed_ && !error_) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::optional<FileFailure>& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }
    UniqueFd& fd() { return fd_; }
    void Commit() { committed_ = true; }

private:
    std::filesystem::path path_;
    UniqueFd fd_;
    std::optional<FileFailure> error_;
    bool committed_ = false;
};

tl::expected<void, FileFailure> WriteAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        ssize_t n = sys::Write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Failed(FileStep::Write, path);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void SyncFolder(const std::filesystem::path& folder) {
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) sys::FsyncFolder(dir.get());
}

}  // namespace

std::filesystem::path SaveTarget(const std::filesystem::path& file) {
    std::filesystem::path target = file;
    std::error_code ec;
    for (int depth = 0; depth < 40 && std::filesystem::is_symlink(target, ec); ++depth) {
        std::filesystem::path link = std::filesystem::read_symlink(target, ec);
        if (ec) break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

tl::expected<void, FileFailure> WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                                    std::optional<mode_t> mode) {
    const std::filesystem::path target = SaveTarget(file);
    // A named pipe, a device or a folder in the file's place is never saved over.
    if (const std::optional<NodeKind> node = NonRegularNode(target))
        return tl::unexpected(NotAFileFailure(FileStep::Replace, target.string(), *node));
    TempFile temp(target);
    if (temp.error()) return tl::unexpected(*temp.error());

    // The new file keeps what the user set on the old one.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (!mode) ::fchmod(temp.fd().get(), old.st_mode & 07777);
        struct stat made {};
        if (::fstat(temp.fd().get(), &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            ::fchown(temp.fd().get(), old.st_uid, old.st_gid) != 0) {
            // Only the superuser may give a file away; the new file stays ours then.
        }
    }
    // Before a byte is written, so a secret is never readable by others on the way.
    if (mode && ::fchmod(temp.fd().get(), *mode) != 0) return Failed(FileStep::Create, temp.path());
    if (auto written = WriteAll(temp.fd().get(), bytes, temp.path()); !written) return written;
    if (sys::Fsync(temp.fd().get()) != 0) return Failed(FileStep::Sync, temp.path());
    if (!temp.fd().Close()) return Failed(FileStep::Close, temp.path());
    if (sys::Rename(temp.path().c_str(), target.c_str()) != 0) return Failed(FileStep::Replace, target);
    temp.Commit();
    SyncFolder(target.parent_path());
    return {};
}

}  // namespace corvalle
