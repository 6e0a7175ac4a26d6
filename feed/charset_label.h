// The charsets pages and feeds declare, by the labels they use for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

// The iconv name for a charset label ("Shift_JIS" and its aliases: CP932, as Windows and
// browsers read them; "EUC-JP": EUC-JP-MS, with the NEC and IBM extensions; Latin-1 and
// ASCII: windows-1252, as browsers read them); any other label as it is. Empty for a
// label that no charset has (one with other than letters, digits and ".:_-").
std::string IconvCharset(std::string_view label);

bool IsUtf8Label(std::string_view label);

// `bytes` in the charset `label` names as valid UTF-8, bad bytes replaced by U+FFFD;
// nothing when no charset of that label can be converted.
std::optional<std::string> DecodeLabelled(std::string_view bytes, std::string_view label);

}  // namespace corvalle
