#pragma once

#include "file_failure.h"

#include <tl/expected.hpp>

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace corvalle {

// Replaces `file` with `bytes`, so that a reader sees either the old contents or the new:
// a temporary file of a name no other save uses is made in the folder of the file's
// final target (a symlinked file is saved through to its target and the link stays),
// given the old file's mode and owner, written, synced and renamed over the target, and
// the folder is synced. On failure the old file is as it was, no temporary file is
// left, and the failure is returned. With `mode`, the new file gets that mode instead of
// the old file's (a file that now holds a secret becomes 0600, say).
tl::expected<void, FileFailure> WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                                    std::optional<mode_t> mode = std::nullopt);

// Where a save of `file` lands: the file itself, or the target its symlinks lead to.
std::filesystem::path SaveTarget(const std::filesystem::path& file);

}  // namespace corvalle
