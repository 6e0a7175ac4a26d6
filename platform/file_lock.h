// Exclusive advisory locks (flock) on a file or a folder, held while the object lives.
// A folder can be locked even where it cannot be written.
#pragma once

#include "file_failure.h"
#include "unique_fd.h"

#include <filesystem>
#include <string>

namespace corvalle {

struct FileLock {
    UniqueFd fd;         // holds the lock; empty when none was taken
    bool busy = false;   // another holder has it (only when not waiting)
    std::string error;   // why no lock was taken otherwise
    FileFailure failure; // the same, typed
    explicit operator bool() const { return static_cast<bool>(fd); }
};

enum class LockWait { Block, DontBlock };

// Locks `path` as it is. With `create`, a missing file is first made empty.
FileLock LockPath(const std::filesystem::path& path, LockWait wait, bool create = false);

// Locks the file a writer replaces by rename: after the lock is taken the path must
// still name the locked file, or the lock is taken again on the new one. A symlink is
// followed, so its target is what gets locked. A missing file is made empty.
FileLock LockReplacedFile(const std::filesystem::path& path);

}  // namespace corvalle
