// Conversion between the stored code page (CP932, Shift_JIS as Windows has it) and UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

// True when every byte is below 0x80: the same text in CP932 and in UTF-8.
bool IsAscii(std::string_view text);

// Bytes that are not valid CP932 come out as U+FFFD (the Unicode replacement character).
std::string Cp932ToUtf8(std::string_view cp932);

// `text` in `charset` (any name glibc iconv knows) converted to UTF-8, bytes that are not
// valid in it coming out as U+FFFD; nothing when iconv does not know the charset.
std::optional<std::string> ToUtf8(std::string_view text, const std::string& charset);

// The text with every byte sequence that is not UTF-8 (a stray byte, a cut character,
// an overlong form, a surrogate) replaced by U+FFFD; valid text comes back unchanged.
std::string ValidUtf8(std::string_view text);
// The length of the valid UTF-8 sequence at the start of `text`, or 0 (none there).
std::size_t Utf8SequenceLength(std::string_view text);

// Returns nothing when the text holds a character that CP932 cannot represent
// or is not valid UTF-8.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

}  // namespace corvalle
