/*
 * Turns the first Retry-After header of a response into the time to ask again. A count of seconds
 * is added to now and capped at longest; an HTTP date, parsed by curl_getdate, is clamped between
 * now and now + longest.
 */
#include "retry_after.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>

namespace corvalle {

std::optional<std::time_t> RetryAfter(const HttpOutcome& outcome, std::time_t now, std::time_t longest) {
    const std::vector<std::string> values = HeaderValues(outcome, "Retry-After");
    if (values.empty()) return std::nullopt;
    const std::string& value = values.front();
    if (!value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::time_t seconds = longest;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        // Example with longest 3600: "90" gives now + 90, while "7200" or a number too large for
        // time_t gives now + 3600.
        if (ec != std::errc() || end != value.data() + value.size() || seconds > longest) seconds = longest;
        return now + seconds;
    }
    const std::time_t date = curl_getdate(value.c_str(), nullptr);
    if (date > 0) return std::clamp(date, now, now + longest);
    return std::nullopt;
}

}  // namespace corvalle
