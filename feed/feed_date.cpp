/*
 * Turns feed date text into seconds since 1970 in UTC, and back. Each parser scans the text into a
 * Fields record of calendar parts plus the zone's offset, then hands it to ToSeconds, which checks
 * the ranges and does the arithmetic with std::chrono. Any part that does not fit makes the whole
 * date nothing, never a partial value. ParseFeedDate picks the parser by the text's shape, and
 * FormatUtc writes a count of seconds back in RFC 3339 form.
 */
#include "feed_date.h"

#include <array>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <vector>

namespace corvalle {

namespace {

namespace chr = std::chrono;

// The defaults make a missing month, day or time read as the first of the year or month at
// midnight, UTC.
struct Fields {
    std::int64_t year = 0;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int offsetMinutes = 0;  // east of UTC
};

// Month and day are checked together by year_month_day::ok, so "2026-02-30" or month 13 give
// nothing. A second of 60 passes and rolls into the next minute. The offset is subtracted: 17:40
// at +0900 (540 minutes) is 08:40 UTC.
std::optional<std::int64_t> ToSeconds(const Fields& f) {
    if (f.year < 1 || f.year > 9999 || f.hour > 23 || f.minute > 59 || f.second > 60) return std::nullopt;
    const chr::year_month_day date{chr::year{static_cast<int>(f.year)}, chr::month{static_cast<unsigned>(f.month)},
                                   chr::day{static_cast<unsigned>(f.day)}};
    if (!date.ok()) return std::nullopt;
    const chr::sys_seconds at = chr::sys_days{date} + chr::hours{f.hour} + chr::minutes{f.minute} +
                                chr::seconds{f.second} - chr::minutes{f.offsetMinutes};
    return at.time_since_epoch().count();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits (or, with `upTo`, one to `count`) from the front of `s`.
std::optional<int> Digits(std::string_view& s, std::size_t count, bool upTo = false) {
    // In exact mode reading stops after `count` digits even when more follow, so reading 2 from
    // "123" gives 12 and leaves "3" for the caller to refuse. On failure `s` is left untouched.
    std::size_t n = 0;
    int value = 0;
    while (n < count && n < s.size() && IsDigit(s[n])) value = value * 10 + (s[n++] - '0');
    if (n == 0 || (!upTo && n != count)) return std::nullopt;
    s.remove_prefix(n);
    return value;
}

bool Take(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "+hh:mm", "+hhmm" or "+hh" after the sign; the minutes east of UTC.
std::optional<int> NumericZone(std::string_view s) {
    // "+0900" and "+09:00" give 540 and "-05" gives -300. "+9", "+09:0" and "+0900x" give nothing,
    // because once anything follows the hours it must be exactly two minute digits ending the
    // text.
    if (s.empty() || (s.front() != '+' && s.front() != '-')) return std::nullopt;
    const int sign = s.front() == '-' ? -1 : 1;
    s.remove_prefix(1);
    auto hours = Digits(s, 2);
    if (!hours) return std::nullopt;
    int minutes = 0;
    if (!s.empty()) {
        Take(s, ':');
        auto m = Digits(s, 2);
        if (!m || !s.empty() || *m > 59) return std::nullopt;
        minutes = *m;
    }
    if (*hours > 23) return std::nullopt;
    return sign * (*hours * 60 + minutes);
}

// The caller lower-cases the name, so matching ignores case; table entries are whole hours,
// returned as minutes.
std::optional<int> NamedZone(const std::string& zone) {
    struct Named {
        const char* name;
        int hours;
    };
    // RFC 822's zones, the North American ones without a season (AT ... MT read as
    // standard time), Middle European time and its summer time, and JST.
    static constexpr Named kZones[] = {
        {"ut", 0},   {"utc", 0},  {"gmt", 0},  {"etc/gmt", 0}, {"z", 0},    {"est", -5}, {"edt", -4},
        {"cst", -6}, {"cdt", -5}, {"mst", -7}, {"mdt", -6},    {"pst", -8}, {"pdt", -7}, {"at", -4},
        {"et", -5},  {"ct", -6},  {"mt", -7},  {"met", 1},     {"mest", 2}, {"jst", 9}};
    for (const Named& z : kZones)
        if (zone == z.name) return z.hours * 60;
    // "GMT+09:00", "GMT-0101": GMT with an offset.
    if (zone.size() > 3 && zone.starts_with("gmt") && (zone[3] == '+' || zone[3] == '-'))
        return NumericZone(std::string_view(zone).substr(3));
    // J has no zone and Z is in the table above. For example "c" gives -180 minutes, "k" -600, "m"
    // -720, "n" +60 and "y" +720.
    if (zone.size() == 1 && zone[0] >= 'a' && zone[0] <= 'y' && zone[0] != 'j') {
        const char c = zone[0];
        if (c <= 'i') return -(c - 'a' + 1) * 60;   // A..I: -1 .. -9
        if (c <= 'm') return -(c - 'k' + 10) * 60;  // K..M: -10 .. -12
        return (c - 'n' + 1) * 60;                  // N..Y: +1 .. +12
    }
    return std::nullopt;
}

// Takes a full English month name or exactly its first three letters; "sept" or "decem" match
// nothing.
std::optional<int> MonthNumber(const std::string& name) {
    static constexpr std::array<const char*, 12> kMonths{"january", "february", "march",     "april",
                                                         "may",     "june",     "july",      "august",
                                                         "september", "october", "november", "december"};
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        const std::string_view full = kMonths[i];
        if (name == full || (name.size() == 3 && full.substr(0, 3) == name)) return static_cast<int>(i + 1);
    }
    return std::nullopt;
}

bool IsWeekday(const std::string& name) {
    for (const char* day : {"mon", "tue", "wed", "thu", "fri", "sat", "sun", "monday", "tuesday", "wednesday",
                            "thursday", "friday", "saturday", "sunday"})
        if (name == day) return true;
    return false;
}

// Blanks and commas both separate and empty pieces are dropped, so "Sat, 12 Dec" and "Sat,12 Dec"
// both give three tokens.
std::vector<std::string_view> Tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; };
    while (i < text.size()) {
        while (i < text.size() && separator(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !separator(text[i])) ++i;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::int64_t> ParseRfc822Date(std::string_view text) {
    std::vector<std::string_view> tokens = Tokens(text);
    // A comment such as "(Pacific Standard Time)" may follow the zone.
    for (std::size_t t = 0; t < tokens.size(); ++t)
        if (tokens[t].front() == '(') tokens.resize(t);
    // "Sat, 12 Dec 2026 17:40:00 GMT" gives Sat, 12, Dec, 2026, 17:40:00 and GMT. A leading
    // weekday is skipped, and any other leading token that does not start with a digit makes the
    // date nothing.
    std::size_t i = 0;
    if (i < tokens.size() && !IsDigit(tokens[i].front())) {
        if (!IsWeekday(Lower(tokens[i]))) return std::nullopt;
        ++i;
    }
    // A date without a time is that day's start, in UTC.
    const std::size_t count = tokens.size() - i;
    // Three to five tokens must remain: day, month and year, then optionally the time and, only
    // after a time, the zone.
    if (count < 3 || count > 5) return std::nullopt;
    Fields f;
    std::string_view day = tokens[i], year = tokens[i + 2], time = count > 3 ? tokens[i + 3] : "00:00";
    auto d = Digits(day, 2, true);
    auto month = MonthNumber(Lower(tokens[i + 1]));
    if (!d || !day.empty() || !month) return std::nullopt;
    f.day = *d;
    f.month = *month;
    const std::size_t yearDigits = year.size();
    auto y = Digits(year, 4, true);
    if (!y || !year.empty() || yearDigits == 1) return std::nullopt;
    // Two-digit years split at 50, so "49" is 2049 and "50" is 1950. Three digits add 1900, so
    // "126" is 2026. One digit is refused and four stand as written.
    f.year = yearDigits == 2 ? (*y < 50 ? 2000 + *y : 1900 + *y) : yearDigits == 3 ? 1900 + *y : *y;
    // The hour may be one or two digits ("9:05"); minutes and seconds must be exactly two.
    auto hour = Digits(time, 2, true);
    if (!hour || !Take(time, ':')) return std::nullopt;
    auto minute = Digits(time, 2);
    if (!minute) return std::nullopt;
    f.hour = *hour;
    f.minute = *minute;
    if (Take(time, ':')) {
        auto second = Digits(time, 2);
        if (!second) return std::nullopt;
        f.second = *second;
    }
    // Anything left in the time token, such as a fraction of a second, makes the date nothing.
    if (!time.empty()) return std::nullopt;
    if (i + 4 < tokens.size()) {
        const std::string_view zone = tokens[i + 4];
        auto offset = zone.front() == '+' || zone.front() == '-' ? NumericZone(zone) : NamedZone(Lower(zone));
        if (!offset) return std::nullopt;
        f.offsetMinutes = *offset;
    }
    return ToSeconds(f);
}

// Parts may be left off only from the end: a year alone is January 1, a year and month is that
// month's first day, and a time is read only after a full date. "2026-12-12T17:40:00.5+01:00"
// drops the .5 and subtracts 60 minutes, giving 16:40 UTC.
std::optional<std::int64_t> ParseW3cDate(std::string_view text) {
    std::string_view s = Trim(text);
    Fields f;
    auto year = Digits(s, 4);
    if (!year) return std::nullopt;
    f.year = *year;
    if (Take(s, '-')) {
        auto month = Digits(s, 2);
        if (!month) return std::nullopt;
        f.month = *month;
        if (Take(s, '-')) {
            auto day = Digits(s, 2);
            if (!day) return std::nullopt;
            f.day = *day;
            if (!s.empty() && (s.front() == 'T' || s.front() == 't' || s.front() == ' ')) {
                s.remove_prefix(1);
                auto hour = Digits(s, 2);
                if (!hour || !Take(s, ':')) return std::nullopt;
                auto minute = Digits(s, 2);
                if (!minute) return std::nullopt;
                f.hour = *hour;
                f.minute = *minute;
                if (Take(s, ':')) {
                    auto second = Digits(s, 2);
                    if (!second) return std::nullopt;
                    f.second = *second;
                    if (Take(s, '.') || Take(s, ',')) {
                        if (s.empty() || !IsDigit(s.front())) return std::nullopt;
                        while (!s.empty() && IsDigit(s.front())) s.remove_prefix(1);
                    }
                }
                // Text after a Z, or a tail that is not a numeric zone, stays in `s` and is
                // refused at the end.
                if (Take(s, 'Z') || Take(s, 'z')) {
                } else if (!s.empty()) {
                    auto offset = NumericZone(s);
                    if (!offset) return std::nullopt;
                    f.offsetMinutes = *offset;
                    // NumericZone only succeeds on the whole remainder, so nothing is left to
                    // check.
                    s = {};
                }
            }
        }
    }
    if (!s.empty()) return std::nullopt;
    return ToSeconds(f);
}

// An RFC 822 date starts with a weekday or a day of at most two digits, so four leading digits can
// only mean the W3C form.
std::optional<std::int64_t> ParseFeedDate(std::string_view text) {
    const std::string_view s = Trim(text);
    if (s.size() >= 4 && IsDigit(s[0]) && IsDigit(s[1]) && IsDigit(s[2]) && IsDigit(s[3])) return ParseW3cDate(s);
    return ParseRfc822Date(s);
}

// Flooring to whole days keeps times before 1970 on the right day, with the time of day in
// 0..86399 seconds; -1 gives 1969-12-31T23:59:59Z.
std::string FormatUtc(std::int64_t secondsSince1970) {
    const chr::sys_seconds at{chr::seconds{secondsSince1970}};
    const chr::sys_days date = chr::floor<chr::days>(at);
    const chr::year_month_day ymd{date};
    const chr::hh_mm_ss time{at - date};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return text;
}

}  // namespace corvalle
