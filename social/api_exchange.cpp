/*
 * Judges one exchange with a network's JSON API. ExchangeJson bounds the request by the run's
 * limit, makes the transfer in memory and passes the result to JudgeJson. JudgeJson yields either
 * the parsed answer or a typed Failure. For a 429, the retry time comes from RateLimitUntil, which
 * tries the reset headers before Retry-After and clamps the result. ApiWords and ApiString read
 * strings from a JSON object without throwing on wrong types.
 */
#include "api_exchange.h"

#include "failure_from.h"
#include "feed_date.h"
#include "ping_result.h"
#include "retry_after.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>

namespace corvalle {

namespace {

// Used when no header gives a usable reset time, so such a 429 waits one minute.
constexpr std::time_t kDefaultRateLimitWait = 60;

std::optional<std::time_t> Seconds(const std::string& value) {
    std::int64_t number = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    // Only a whole, non-negative decimal string counts. "120" gives 120, while "", "-5", "12s" and
    // "1.5" give nothing, because from_chars stops before the end.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || number < 0) return std::nullopt;
    return static_cast<std::time_t>(number);
}

// A reset time: seconds since 1970, or a date (ISO 8601 as Mastodon sends it, or an HTTP date).
std::optional<std::time_t> ResetTime(const std::string& value) {
    // A bare number is taken as seconds since 1970 before either date parser sees it.
    if (auto seconds = Seconds(value)) return *seconds;
    if (auto date = ParseW3cDate(value)) return static_cast<std::time_t>(*date);
    // curl_getdate returns -1 for text it cannot read, so only positive results are kept.
    const std::time_t date = curl_getdate(value.c_str(), nullptr);
    return date > 0 ? std::optional<std::time_t>(date) : std::nullopt;
}

}  // namespace

// No target kind is a network's yet; the kinds whose texts differ (IndexNow's) are not one.
std::string ApiFailureText(const Failure& failure) { return FailureText(failure, TargetKind::Feed); }

std::string BearerLine(const std::string& token) { return "Authorization: Bearer " + token; }

// {"error":"E","message":"M"} gives "E: M". With only one of the two, that one is used alone.
// Values that are not strings count as absent.
std::string ApiWords(const nlohmann::json& body) {
    if (!body.is_object()) return {};
    auto text = [&](const char* key) {
        auto it = body.find(key);
        return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string error = text("error"), message = text("message");
    if (error.empty()) return message;
    return message.empty() ? error : error + ": " + message;
}

std::time_t RateLimitUntil(const HttpOutcome& outcome, std::time_t now) {
    std::optional<std::time_t> until;
    for (const char* name : {"X-RateLimit-Reset", "RateLimit-Reset"}) {
        const auto values = HeaderValues(outcome, name);
        // X-RateLimit-Reset wins: RateLimit-Reset is only used while until is still empty, which
        // includes an X-RateLimit-Reset that could not be read. Only the first value of each
        // header is tried.
        if (!values.empty() && !until) until = ResetTime(values.front());
    }
    if (!until) until = RetryAfter(outcome, now, kLongestRateLimitWait);
    // The result always lies between now and a day later. A reset already past gives now, and with
    // now = 1000 and no usable header it gives 1060.
    return std::clamp(until.value_or(now + kDefaultRateLimitWait), now, now + kLongestRateLimitWait);
}

tl::expected<ApiAnswer, Failure> ExchangeJson(HttpRequest request, const RunTimeLimit& limit, std::time_t now) {
    limit.Bound(request);
    return JudgeJson(ExchangeInMemory(request), now);
}

tl::expected<ApiAnswer, Failure> JudgeJson(const ExchangeResult& result, std::time_t now) {
    // An exchange with no complete answer becomes a transfer failure before its status or body is
    // looked at.
    if (!result.outcome.completed()) return tl::unexpected(TransferFailure(result.outcome));
    ApiAnswer answer;
    answer.status = result.outcome.status;
    // Parsing without exceptions marks bad JSON as discarded instead of throwing, and an empty
    // body stays null.
    answer.body = result.body.empty() ? nlohmann::json() : nlohmann::json::parse(result.body, nullptr, false);
    answer.outcome = result.outcome;
    if (answer.status >= 200 && answer.status <= 299) {
        if (answer.body.is_discarded()) {
            Failure f;
            f.code = FailureCode::NotJson;
            f.httpStatus = answer.status;
            return tl::unexpected(f);
        }
        return answer;
    }
    Failure f;
    f.httpStatus = answer.status;
    // An error body that is not JSON leaves said empty, so a plain-text error page is never
    // quoted.
    f.said = answer.body.is_discarded() ? std::string() : ApiWords(answer.body);
    f.code = FailureCode::HttpStatus;
    // Only 401 and 429 replace the generic HttpStatus code. Every other status outside 200–299,
    // 3xx included, stays HttpStatus.
    if (answer.status == 401) f.code = FailureCode::Unauthorized;
    if (answer.status == 429) {
        f.code = FailureCode::RateLimited;
        f.until = FormatUtc(RateLimitUntil(answer.outcome, now));
    }
    return tl::unexpected(f);
}

std::string ApiString(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) return {};
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Failure NotTheApiAnswer(long status) {
    Failure f;
    f.code = FailureCode::NotJson;
    f.httpStatus = status;
    return f;
}

}  // namespace corvalle
