// Grapheme clusters (what a reader sees as one character: a kana, an emoji with its ZWJ
// joins, a letter with its combining marks), found with ICU's break iterator in UTF-8.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace corvalle {

// The byte offset where each grapheme of `utf8` begins, then utf8.size(): a text of n
// graphemes gives n + 1 offsets. Bytes that are not UTF-8 count as one grapheme each.
std::vector<std::size_t> GraphemeBoundaries(std::string_view utf8);

std::size_t CountGraphemes(std::string_view utf8);

}  // namespace corvalle
