// The tool information record "toolinfo.dat": 2832 bytes, each stored XOR 0xA0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <tl/expected.hpp>

namespace corvalle {

inline constexpr const char* kToolInfoFileName = "toolinfo.dat";

struct TOOLINFO {
    char reserved[264];
    char szTitle[260];      // window title
    char szStartPage[256];  // start page URL; must not be empty
    std::int32_t nMessageFlag;  // little-endian; non-zero: show szMessage at start-up
    char szMessage[2048];
};

static_assert(sizeof(TOOLINFO) == 2832);
static_assert(offsetof(TOOLINFO, szTitle) == 264);
static_assert(offsetof(TOOLINFO, szStartPage) == 524);
static_assert(offsetof(TOOLINFO, nMessageFlag) == 780);
static_assert(offsetof(TOOLINFO, szMessage) == 784);

// Inverts bits 7 and 5 of each byte in place; a length of 0 or less does nothing.
void Unscramble(void* bytes, int length);

// Why the program cannot start with a folder's tool information.
enum class StartupProblem {
    ToolInfoMissing,  // no regular file that can be opened
    ToolInfoBroken,   // shorter than a record
    StartPageEmpty,   // a record that names no start page
};
// The program's exit status for it: 255 for an empty start page, else 1.
int ExitStatusOf(StartupProblem problem);
// The problem in English, for the command line (the window words it itself).
std::string_view StartupProblemText(StartupProblem problem);

// Reads and unscrambles the first 2832 bytes of the file.
tl::expected<TOOLINFO, StartupProblem> LoadToolInfo(const std::filesystem::path& file);

// The problem of a record with an empty start page, if this one has it.
std::optional<StartupProblem> CheckStartPage(const TOOLINFO& info);

// The fields as text (CP932), each cut at its terminator or its field end.
std::string ToolInfoTitle(const TOOLINFO& info);
std::string ToolInfoStartPage(const TOOLINFO& info);
std::string ToolInfoMessage(const TOOLINFO& info);

// A new record from CP932 fields: reserved bytes zero, flag 1 when a message is given.
// Returns the name of the first field that does not fit.
std::variant<TOOLINFO, std::string> MakeToolInfo(const std::string& title, const std::string& startPage,
                                                  const std::optional<std::string>& message);

// The record's bytes as stored: scrambled.
std::string ScrambledBytes(const TOOLINFO& info);

}  // namespace corvalle
