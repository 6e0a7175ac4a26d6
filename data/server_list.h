// The ping server list "ping.txt": one URL per line, LF or CR LF.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvalle {

inline constexpr const char* kServerFileName = "ping.txt";
// A larger server list is refused rather than read: real ones hold a few hundred lines.
inline constexpr std::uintmax_t kMaxServerFileBytes = 1024 * 1024;

// Appends the usable lines to `servers`: the file is read in pieces of at most 1023 bytes
// (a line or the rest of one); a UTF-8 byte-order mark at its start is skipped, every CR
// and LF is removed, ASCII blanks around the piece are trimmed, and pieces longer than
// 5 bytes are kept. A missing file appends nothing; a file that cannot be read, or is
// larger than kMaxServerFileBytes, appends nothing and returns the reason.
std::optional<std::string> LoadPingServers(std::vector<std::string>& servers,
                                           const std::filesystem::path& file = kServerFileName);

// The process-wide server list the window loads at start-up.
extern std::vector<std::string> g_pingServers;

}  // namespace corvalle
