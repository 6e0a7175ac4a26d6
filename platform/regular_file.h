// Opening the program's own files so that anything else standing in their place (a
// named pipe, a device, a folder) is refused at once, instead of hanging the program or
// being read or written as if it were the file.
#pragma once

#include "file_failure.h"
#include "unique_fd.h"

#include <sys/types.h>

#include <cerrno>

#include <filesystem>
#include <optional>
#include <string>

namespace corvalle {

struct RegularFile {
    UniqueFd fd;
    int error = 0;        // errno of a failed open; 0 when something else stands there
    std::string message;  // "<path>: <why>", empty when opened
    FileFailure failure;  // the same, typed, when not opened
    bool missing() const { return !fd && error == ENOENT; }
    explicit operator bool() const { return static_cast<bool>(fd); }
};

// Opens `path` with `flags` (O_CLOEXEC is added) without ever blocking in open, and keeps
// it only when it is a regular file. The descriptor blocks as usual afterwards.
RegularFile OpenRegularFile(const std::filesystem::path& path, int flags, mode_t mode = 0666);

// What stands at `path` when it is there and is not a regular file ("a named pipe",
// "a folder", ...); empty when it is missing or a regular file. Symlinks are followed.
std::string NonRegularKind(const std::filesystem::path& path);
// The same, typed: nothing when it is missing or a regular file.
std::optional<NodeKind> NonRegularNode(const std::filesystem::path& path);

}  // namespace corvalle
