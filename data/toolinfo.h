// The tool information record "toolinfo.dat": 2832 bytes, each stored XOR 0xA0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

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

// A start-up failure: the message to show (UTF-8) and the process's exit status.
struct StartupFailure {
    std::string message;
    int exitStatus;
};

inline constexpr const char* kToolInfoMissing = "ツール情報が見つかりません。終了します。";
inline constexpr const char* kToolInfoBroken = "ツール情報が異常です。終了します。";
inline constexpr const char* kStartPageEmpty = "起動情報が不正です。配布元に問い合わせしてください";

// Reads and unscrambles the first 2832 bytes of the file.
std::variant<TOOLINFO, StartupFailure> LoadToolInfo(const std::filesystem::path& file);

// The failure for an empty start page, if this record has one.
std::optional<StartupFailure> CheckStartPage(const TOOLINFO& info);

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
