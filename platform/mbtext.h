// Character-aware operations on CP932 byte strings: a double-byte character is a
// lead byte (0x81-0x9F, 0xE0-0xFC) with the byte after it. Positions are byte offsets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvalle {

constexpr bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// First occurrence of `marker` at or after `from` that starts where a character starts;
// `from` must itself be a character start. Returns npos when there is none.
std::size_t MbFind(std::string_view text, std::string_view marker, std::size_t from = 0);

// As MbFind, but single-byte A-Z in `text` match the lower-case `marker` too: the same
// positions MbFind gives on the text after MbMakeLower, without lower-casing it first.
std::size_t MbFindLowered(std::string_view text, std::string_view marker, std::size_t from = 0);

// Replaces every occurrence of `from` (found as MbFind finds it) by `to`; returns the count.
std::size_t MbReplace(std::string& text, std::string_view from, std::string_view to);

// Lower-cases single-byte A-Z; double-byte characters are left whole.
void MbMakeLower(std::string& text);

// Compares as _mbscmp does: character by character, a double-byte character by its
// two-byte value, a prefix first. Negative, zero or positive.
int MbCompare(std::string_view a, std::string_view b);

}  // namespace corvalle
