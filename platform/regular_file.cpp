/*
 * Opens a path without ever blocking, confirms through fstat on the opened descriptor that a
 * regular file was reached, and only then returns the descriptor in blocking mode. Each failure
 * fills both a readable message and a typed FileFailure, naming the kind of node when one stands
 * at the path.
 */
#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace corvalle {

namespace {

std::string KindOf(mode_t mode) {
    // An empty result means a regular file; callers treat a non-empty one as the reason to refuse.
    if (S_ISREG(mode)) return {};
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::optional<NodeKind> NodeOf(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISFIFO(mode)) return NodeKind::NamedPipe;
    if (S_ISDIR(mode)) return NodeKind::Folder;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return NodeKind::Device;
    if (S_ISSOCK(mode)) return NodeKind::Socket;
    return NodeKind::Other;
}

std::string NotRegularMessage(const std::filesystem::path& path, const std::string& kind) {
    return path.string() + ": " + kind + " stands where a file belongs; it is not used";
}

}  // namespace

std::string NonRegularKind(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return KindOf(info.st_mode);
}

std::optional<NodeKind> NonRegularNode(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return NodeOf(info.st_mode);
}

RegularFile OpenRegularFile(const std::filesystem::path& path, int flags, mode_t mode) {
    RegularFile file;
    // O_NONBLOCK: opening a named pipe would otherwise wait for its other end for ever.
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode));
    if (!fd) {
        // errno is saved before the stat calls below, which may overwrite it.
        file.error = errno;
        // A pipe opened for writing with nobody reading it says ENXIO; say what it is.
        const std::string kind = NonRegularKind(path);
        // ENOENT keeps the system's message even if something appears at the path by the time stat
        // runs. Example: a folder opened for writing fails with EISDIR, and stat then names it a
        // folder.
        file.message = kind.empty() || file.error == ENOENT ? path.string() + ": " + std::strerror(file.error)
                                                             : NotRegularMessage(path, kind);
        const std::optional<NodeKind> node = NonRegularNode(path);
        file.failure = node && file.error != ENOENT ? NotAFileFailure(FileStep::Open, path.string(), *node)
                                                    : SystemFailure(FileStep::Open, path.string(), file.error);
        return file;
    }
    struct stat info {};
    // fstat judges what was actually opened, not what the path names afterwards.
    if (::fstat(fd.get(), &info) != 0) {
        file.error = errno;
        file.message = path.string() + ": " + std::strerror(file.error);
        file.failure = SystemFailure(FileStep::Open, path.string(), file.error);
        return file;
    }
    // A folder opened read-only passes open and is refused here; error stays 0 in this case.
    if (const std::string kind = KindOf(info.st_mode); !kind.empty()) {
        file.message = NotRegularMessage(path, kind);
        file.failure = NotAFileFailure(FileStep::Open, path.string(), NodeOf(info.st_mode).value_or(NodeKind::Other));
        return file;
    }
    const int status = ::fcntl(fd.get(), F_GETFL);
    // Clears O_NONBLOCK so that later reads and writes block as usual; if fcntl fails, the flag
    // stays set.
    if (status >= 0) ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK);
    file.fd = std::move(fd);
    return file;
}

}  // namespace corvalle
