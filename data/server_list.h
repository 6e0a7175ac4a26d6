// The ping server list "ping.txt": one URL per line, LF or CR LF. Read by every run;
// written only by the window's server dialog, in the bytes it is read in.
#pragma once

#include "file_failure.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalle {

inline constexpr const char* kServerFileName = "ping.txt";
// A larger server list is refused rather than read: real ones hold a few hundred lines.
inline constexpr std::uintmax_t kMaxServerFileBytes = 1024 * 1024;

// Appends the usable lines to `servers`: the file is read in pieces of at most 1023 bytes
// (a line or the rest of one); a UTF-8 byte-order mark at its start is skipped, every CR
// and LF is removed, ASCII blanks around the piece are trimmed, and pieces longer than
// 5 bytes are kept. A missing file appends nothing; a file that cannot be read, or is
// larger than kMaxServerFileBytes, appends nothing and returns the failure.
tl::expected<void, FileFailure> LoadPingServers(std::vector<std::string>& servers, const std::filesystem::path& file);

// A server line as the user typed it (UTF-8), checked for storing: an http or https URL
// with a host, without blanks or control characters, of at most kMaxServerLineBytes in
// CP932. Blanks around it are dropped.
inline constexpr std::size_t kMaxServerLineBytes = 1023;
enum class ServerLineError {
    NotHttpUrl,  // not an http(s) URL with a host, or blanks or control characters inside
    NotCp932,    // a character Shift_JIS cannot represent
    TooLong,     // more than kMaxServerLineBytes in CP932
};
struct ServerLineCheck {
    std::string cp932;  // the line to store, when accepted
    std::optional<ServerLineError> error;
};
ServerLineCheck CheckServerLine(std::string_view utf8);

// The file's bytes for `servers` (CP932 lines): each line ends in CR LF, as files made on
// Windows do, and LoadPingServers reads back exactly `servers`.
std::string ServerFileBytes(const std::vector<std::string>& servers);

// Replaces the file with `servers` under its lock (LockReplacedFile), through a temporary
// file that is synced and renamed over it (WriteFileAtomically: mode kept, a symlink
// saved through). With `expected`, the file must still load as that list, or nothing is
// written (FileProblem::ChangedMeanwhile). A file that cannot be read is not written
// over: the failure is the read's (a step that is not a save step).
tl::expected<void, FileFailure> SavePingServers(const std::filesystem::path& file,
                                                const std::vector<std::string>& servers,
                                                const std::vector<std::string>* expected = nullptr);

}  // namespace corvalle
