// Dates as feeds write them, kept as seconds since 1970 in UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

// RFC 822 as RSS writes it ("Sat, 12 Dec 2026 17:40:00 GMT"): the weekday and the
// seconds may be missing, and so may the whole time (the day's start, UTC); two-digit
// years are 2000-2049 below 50 and 1950-1999 from 50 (RFC 2822); zones are numeric
// ("+0900", also "+09:00"), UT, UTC, GMT, Etc/GMT, GMT with an offset ("GMT-01:01"),
// the US zones EST ... PDT, AT, ET, CT and MT (-4 ... -7 hours), MET (+1), MEST (+2),
// JST, or a military letter with RFC 822's offsets (A = -1 hour ... M = -12,
// N = +1 ... Y = +12, Z = UTC). A date without a zone is taken as UTC.
std::optional<std::int64_t> ParseRfc822Date(std::string_view text);

// RFC 3339 and its W3C profile as Atom and Dublin Core write it: YYYY, YYYY-MM,
// YYYY-MM-DD, or a date with a time (hh:mm, hh:mm:ss, with any fraction of a second,
// which is dropped) and a zone (Z or +hh:mm; UTC when missing). 'T' may be a space.
std::optional<std::int64_t> ParseW3cDate(std::string_view text);

// Either of the above, by the shape of the text; nothing when it is neither.
std::optional<std::int64_t> ParseFeedDate(std::string_view text);

// "2026-12-12T17:40:00Z".
std::string FormatUtc(std::int64_t seconds);

}  // namespace corvalle
