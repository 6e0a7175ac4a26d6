// The ping server list "ping.txt": one URL per line, LF or CR LF.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvalle {

inline constexpr const char* kServerFileName = "ping.txt";

// Appends the usable lines to `servers`: the file is read in pieces of at most 1023 bytes
// (a line or the rest of one), every CR and LF is removed, and pieces longer than 5 bytes
// are kept as they are. A missing file appends nothing.
void LoadPingServers(std::vector<std::string>& servers, const std::filesystem::path& file = kServerFileName);

// The process-wide server list the window loads at start-up.
extern std::vector<std::string> g_pingServers;

}  // namespace corvalle
