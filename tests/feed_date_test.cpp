// Item dates in the forms feeds write them: RFC 822 for RSS, RFC 3339 and its W3C
// profile for Atom and Dublin Core, always shown in UTC.
#include "feed_date.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

// An unreadable date shows as "", so failures compare equal to the rows that expect "".
std::string Shown(std::string_view text) {
    auto seconds = ParseFeedDate(text);
    return seconds ? FormatUtc(*seconds) : "";
}

// The worked offsets: +0900 turns 17:40 into 08:40, and -0330 turns it into 21:10. EST is -5,
// giving 22:40. PDT is -7, giving 00:40 the next day. Two-digit years below 50 fall in 2000s, so
// 49 is 2049, while 50 is 1950 and 99 is 1999. A three-digit year 126 is 2026. The single letters
// read as A -1, M -12, N +1 and Y +12, case ignored. No zone means UTC. A leap second, 23:59:60 on
// 29 Feb, rolls over to 1 March.
TEST(FeedDateTest, Rfc822DatesWithOldZonesAndShortYears) {
    struct Case {
        const char* text;
        const char* utc;
    } cases[] = {
        {"Sat, 12 Dec 2026 17:40:00 GMT", "2026-12-12T17:40:00Z"},
        {"sat, 12 dec 2026 17:40:00 gmt", "2026-12-12T17:40:00Z"},
        {"Sat, 12 Dec 2026 17:40:00 +0900", "2026-12-12T08:40:00Z"},
        {"Sat, 12 Dec 2026 17:40:00 +09:00", "2026-12-12T08:40:00Z"},
        {"Sat, 12 Dec 2026 17:40:00 JST", "2026-12-12T08:40:00Z"},
        {"Sat, 12 Dec 2026 17:40:00 -0330", "2026-12-12T21:10:00Z"},
        {"12 Dec 2026 17:40 EST", "2026-12-12T22:40:00Z"},
        {"Sat, 12 Dec 2026 17:40:00 EDT", "2026-12-12T21:40:00Z"},
        {"Sat, 12 Dec 26 17:40:00 PDT", "2026-12-13T00:40:00Z"},
        {"Sat, 12 Dec 2026 17:40:00 PST", "2026-12-13T01:40:00Z"},
        {"Sat, 12 Dec 2026 17:40:00 CST", "2026-12-12T23:40:00Z"},
        {"Sat, 12 Dec 2026 17:40:00 MDT", "2026-12-12T23:40:00Z"},
        {"Fri, 01 Jan 99 00:00:00 GMT", "1999-01-01T00:00:00Z"},
        {"1 Jan 49 00:00:00 UT", "2049-01-01T00:00:00Z"},
        {"1 Jan 50 00:00:00 UT", "1950-01-01T00:00:00Z"},
        {"1 Jan 126 00:00:00 UT", "2026-01-01T00:00:00Z"},
        {"Sat, 12 Dec 2026 17:40:00 Z", "2026-12-12T17:40:00Z"},
        {"Sat, 12 Dec 2026 17:40:00 A", "2026-12-12T18:40:00Z"},
        {"Sat, 12 Dec 2026 17:40:00 M", "2026-12-13T05:40:00Z"},
        {"Sat, 12 Dec 2026 17:40:00 N", "2026-12-12T16:40:00Z"},
        {"Sat, 12 Dec 2026 17:40:00 y", "2026-12-12T05:40:00Z"},
        {"Sat, 12 Dec 2026 17:40:00", "2026-12-12T17:40:00Z"},
        {"Saturday,12 December 2026 17:40:00 GMT", "2026-12-12T17:40:00Z"},
        {"  Sat, 12 Dec 2026 17:40:00 +0000 (Coordinated Universal Time)\n", "2026-12-12T17:40:00Z"},
        {"Thu, 29 Feb 2024 23:59:60 GMT", "2024-03-01T00:00:00Z"},
    };
    // Each text is shown in UTC and compared as a string, with the source text printed on failure.
    for (const Case& c : cases) EXPECT_EQ(Shown(c.text), c.utc) << c.text;
}

// Zones and shapes feeds write beyond RFC 822, as the common feed readers take them,
// checked against seconds since 1970 worked out by hand.
TEST(FeedDateTest, ZonesAndShapesBeyondRfc822InUtcSeconds) {
    // These are raw seconds rather than formatted strings. 12 Dec 2026 00:00Z is 1797033600, and
    // 17:40 adds 63600, giving 1797097200 in UTC. MET (+01:00) subtracts 3600, giving 1797093600.
    // GMT-01:01 adds 3660, giving 1797100860. GMT+0900 and GMT+09 both subtract 32400, giving
    // 1797064800.
    struct Case {
        const char* text;
        std::int64_t utc;
    } cases[] = {
        {"Sat, 12 Dec 2026 17:40:00 MET", 1797093600},        // +01:00
        {"Sun, 12 Jul 2026 17:40:00 MEST", 1783870800},       // +02:00
        {"Fri, 01 Jan 2027 01:00:00 mest", 1798758000},       // back across a year's end
        {"Sat, 12 Dec 2026 17:40:00 Etc/GMT", 1797097200},    // UTC
        {"Sat, 12 Dec 2026 17:40:00 GMT-01:01", 1797100860},  // minutes count too
        {"Sat, 12 Dec 2026 17:40:00 GMT+0900", 1797064800},
        {"Sat, 12 Dec 2026 17:40:00 GMT+09", 1797064800},
        {"Sat, 12 Dec 2026 17:40:00 AT", 1797111600},  // -04:00
        {"Sat, 12 Dec 2026 17:40:00 ET", 1797115200},  // -05:00
        {"Sat, 12 Dec 2026 17:40:00 CT", 1797118800},  // -06:00
        {"Sat, 12 Dec 2026 17:40:00 MT", 1797122400},  // -07:00
        {"Sat, 12 Dec 2026", 1797033600},              // no time: the day's start, UTC
        {"12 Dec 2026", 1797033600},
        {"Thu, 29 Feb 2024", 1709164800},
        {"Fri, 01 Jan 99", 915148800},
    };
    // Comparing optionals also fails if a row parses to nothing.
    for (const Case& c : cases) EXPECT_EQ(ParseFeedDate(c.text), std::optional<std::int64_t>(c.utc)) << c.text;
    // Rejected: an offset hour of 25 or a minute of 60, a bare sign, GMTX, Etc/GMT+5 (while
    // Etc/GMT alone is read), a date with no year, a zone with no time, 29 Feb of the non-leap
    // year 2023, and the unknown XT.
    for (const char* text : {"Sat, 12 Dec 2026 17:40:00 GMT+25:00", "Sat, 12 Dec 2026 17:40:00 GMT+",
                             "Sat, 12 Dec 2026 17:40:00 GMT-01:60", "Sat, 12 Dec 2026 17:40:00 GMTX",
                             "Sat, 12 Dec 2026 17:40:00 Etc/GMT+5", "Sat, 12 Dec", "Sat, 12 Dec 2026 GMT",
                             "Thu, 29 Feb 2023", "Sat, 12 Dec 2026 17:40:00 XT"})
        EXPECT_EQ(ParseFeedDate(text), std::nullopt) << text;
}

// Missing parts start at their lowest value, so "2026-12" is 1 Dec at midnight. Fractions are
// dropped, not rounded: 59.999 gives 59. A space or a lowercase t or z separates as T and Z do. A
// time with no zone is UTC. 1969 dates before 1970 format back unchanged.
TEST(FeedDateTest, W3cDatesInEveryPartialForm) {
    struct Case {
        const char* text;
        const char* utc;
    } cases[] = {
        {"2026", "2026-01-01T00:00:00Z"},
        {"2026-12", "2026-12-01T00:00:00Z"},
        {"2026-12-12", "2026-12-12T00:00:00Z"},
        {"2026-12-12T17:40Z", "2026-12-12T17:40:00Z"},
        {"2026-12-12T17:40+09:00", "2026-12-12T08:40:00Z"},
        {"2026-12-12T17:40:00Z", "2026-12-12T17:40:00Z"},
        {"2026-12-12T17:40:00.123456Z", "2026-12-12T17:40:00Z"},
        {"2026-12-12T17:40:59.999-05:00", "2026-12-12T22:40:59Z"},
        {"2026-12-31T23:30:00-01:00", "2027-01-01T00:30:00Z"},
        {"2027-01-01T08:00:00+09:00", "2026-12-31T23:00:00Z"},
        {"2026-12-12 17:40:00Z", "2026-12-12T17:40:00Z"},
        {"2026-12-12t17:40:00z", "2026-12-12T17:40:00Z"},
        {"2026-12-12T17:40:00", "2026-12-12T17:40:00Z"},
        {"2026-12-12T17:40:00+0900", "2026-12-12T08:40:00Z"},
        {"2026-12-12T17:40:00-00:00", "2026-12-12T17:40:00Z"},
        {"2024-02-29T12:00:00Z", "2024-02-29T12:00:00Z"},
        {" 1970-01-01T00:00:00Z ", "1970-01-01T00:00:00Z"},
        {"1969-12-31T23:59:59Z", "1969-12-31T23:59:59Z"},
    };
    // Each partial form must come back as the full UTC time its row gives.
    for (const Case& c : cases) EXPECT_EQ(Shown(c.text), c.utc) << c.text;
}

// All of these come back empty: unpadded fields like 2026-1-5, the hour 24, the year 0000, the
// zone CEST (while MEST is read), the letter J, the single-digit offset +9, a one-digit or
// five-digit year, and anything trailing a complete date.
TEST(FeedDateTest, WhatCannotBeReadStaysEmpty) {
    for (const char* text : {"", "   ", "yesterday", "12/12/2026", "2026-13-01", "2026-12-32", "2026-02-29",
                             "2026-1-5", "2026-12-12T24:00Z", "2026-12-12T17:60Z", "2026-12-12T17:40:00+25:00",
                             "2026-12-12T17:40:00Zjunk", "2026-12-12T17:40:00.Z", "2026-12-12T17", "0000-01-01",
                             "Sat, 32 Dec 2026 17:40:00 GMT", "Sat, 12 Foo 2026 17:40:00 GMT",
                             "Sat, 12 Dec 2026 17:40:00 CEST", "Sat, 12 Dec 2026 17:40:00 J",
                             "Sat, 12 Dec 2026 1740 GMT", "Someday, 12 Dec 2026 17:40:00 GMT",
                             "Sat, 12 Dec 2026 17:40:00 GMT extra", "Sat, 12 Dec 2 17:40:00 GMT",
                             "Sat, 12 Dec 2026 17:40:00 +9", "Sat, 12 Dec 20261 17:40:00 GMT"})
        EXPECT_EQ(Shown(text), "") << text;
}

}  // namespace
}  // namespace corvalle
