// One exchange with a network's JSON API (Mastodon's REST API, Bluesky's XRPC), and the
// typed failure of an answer that is not a success.
#pragma once

#include "failure.h"
#include "http_client.h"
#include "run_time_limit.h"

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <ctime>
#include <string>
#include <vector>

namespace corvalle {

// Bounds of every exchange with a network: 10 s to connect, 30 s in all, 8 MiB answers.
inline constexpr HttpLimits kSocialLimits{.connectTimeoutSeconds = 10, .totalTimeoutSeconds = 30};
// A rate limit is never waited for longer than this.
inline constexpr std::time_t kLongestRateLimitWait = 24 * 60 * 60;

struct ApiAnswer {
    long status = 0;
    nlohmann::json body;  // null when the answer had none
    HttpOutcome outcome;
};

// A 2xx answer with its JSON body (an empty body is null). Otherwise a failure:
//   no answer: as the transfer failed (Refused, Timeout, ...);
//   401: Unauthorized, with the API's own words;
//   429: RateLimited until X-RateLimit-Reset (an ISO 8601 time or seconds since 1970),
//        RateLimit-Reset or Retry-After, at most a day from `now`, a minute when none says;
//   other statuses: HttpStatus with the API's words ("error: message");
//   a 2xx body that is not JSON: NotJson.
tl::expected<ApiAnswer, Failure> ExchangeJson(HttpRequest request, const RunTimeLimit& limit, std::time_t now);
// The same judgement of an exchange made elsewhere (a run's parallel exchanges).
tl::expected<ApiAnswer, Failure> JudgeJson(const ExchangeResult& done, std::time_t now);

// The API's own words for a failed answer: XRPC's {"error", "message"}, Mastodon's {"error"}.
std::string ApiWords(const nlohmann::json& body);

// The string at `key` of an answer's JSON object; empty when it is not one.
std::string ApiString(const nlohmann::json& body, const char* key);
// A 2xx answer whose JSON is not what the call answers (NotJson, with the status).
Failure NotTheApiAnswer(long status);

// When a 429 may be retried, by the headers above.
std::time_t RateLimitUntil(const HttpOutcome& outcome, std::time_t now);

// The failure in the English of the log, for a network's exchange.
std::string ApiFailureText(const Failure& failure);

// "Authorization: Bearer TOKEN".
std::string BearerLine(const std::string& token);

}  // namespace corvalle
