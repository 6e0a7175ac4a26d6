#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

// Replaces `file` with `bytes`: a temporary file in the same folder is written, flushed,
// synced and renamed over it. Returns the reason on failure, leaving `file` as it was.
std::optional<std::string> WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);

}  // namespace corvalle
