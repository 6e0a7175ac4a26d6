// The ping server list "ping.txt": one URL per line, LF or CR LF. Read by every run;
// written only by the window's server dialog and `corvalle-cli servers add`, in the
// bytes it is read in.
#pragma once

#include "file_failure.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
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
    Listed,      // already in the list (or earlier in what was typed): it would be sent twice
};
struct ServerLineCheck {
    std::string cp932;  // the line to store, when accepted
    std::optional<ServerLineError> error;
};
ServerLineCheck CheckServerLine(std::string_view utf8);

// Text typed or pasted (UTF-8) as lines: split at CR and LF, lines of blanks left out.
std::vector<std::string> TypedLines(std::string_view utf8);

// Lines to add to `listed` (CP932), each checked as CheckServerLine does: the accepted
// ones in order, and the refused ones as typed with the reason. A line already listed,
// or accepted earlier in `typed`, is refused as Listed.
struct RefusedServerLine {
    std::string typed;  // UTF-8, blanks around it dropped
    ServerLineError error;
};
struct ServerAdditions {
    std::vector<std::string> accepted;  // CP932
    std::vector<RefusedServerLine> refused;
};
ServerAdditions CheckServerLines(const std::vector<std::string>& typed, const std::vector<std::string>& listed);

// The file's bytes for `servers` (CP932 lines): each line ends in CR LF, as files made on
// Windows do, and LoadPingServers reads back exactly `servers`.
std::string ServerFileBytes(const std::vector<std::string>& servers);

// Replaces the file with `servers` under its lock (LockReplacedFile), through a temporary
// file that is synced and renamed over it (WriteFileAtomically: a symlink saved through,
// the mode kept, or made 0600 while a line has a private part: HasPrivatePart). With `expected`, the file must still load as that list, or nothing is
// written (FileProblem::ChangedMeanwhile). A file that cannot be read is not written
// over: the failure is the read's (a step that is not a save step).
tl::expected<void, FileFailure> SavePingServers(const std::filesystem::path& file,
                                                const std::vector<std::string>& servers,
                                                const std::vector<std::string>* expected = nullptr);

// Adds the lines that `additions` accepts of the list as the file holds it under its lock,
// and saves as SavePingServers does (nothing is written when none is accepted): the lines
// already there are written back in their places as LoadPingServers reads them, the new
// ones after them. `additions` is called once, with the list as read.
using ServerAdding = std::function<ServerAdditions(const std::vector<std::string>& listed)>;
tl::expected<void, FileFailure> AddPingServers(const std::filesystem::path& file, const ServerAdding& additions,
                                               ServerAdditions& result);

}  // namespace corvalle
