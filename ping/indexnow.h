// IndexNow: new URLs of a blog posted in one JSON batch to the folder's endpoint, once
// the key file at the key location has shown that the blog may. Keys and their
// locations are data/indexnow_key.h's.
#pragma once

#include "http_client.h"
#include "ping_result.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalle {

// The most URLs one submission may carry.
inline constexpr std::size_t kIndexNowMaxUrls = 10000;
// How long IndexNow waits after a 429 that names no time, and at the most.
inline constexpr std::time_t kIndexNowDefaultWait = 10 * 60;
inline constexpr std::time_t kLongestIndexNowWait = 24 * 60 * 60;

// The URLs of `urls` on the key location's host and under its folder, at most
// kIndexNowMaxUrls of them, in their order.
std::vector<std::string> UrlsUnderKeyLocation(const std::vector<std::string>& urls, const std::string& keyLocation);

// Fetching the key file, and whether it answers the key (a trailing line end allowed).
HttpRequest MakeKeyCheckRequest(const std::string& keyLocation);
enum class KeyFileProblem {
    None,          // the key file answers the key
    Unreachable,   // it could not be fetched (see the result's `transfer`)
    Missing,       // the server answered with another status than 200 (the result's `httpStatus`)
    WrongContent,  // it holds something other than the key
};
struct KeyCheck {
    bool ok = false;
    PingResult result;  // the IndexNow line when the check failed: what to publish where
    KeyFileProblem problem = KeyFileProblem::None;
};
KeyCheck JudgeKeyFile(const HttpOutcome& outcome, std::string_view body, const std::string& key,
                      const std::string& keyLocation, const PingSubject& subject);

// The submission: {"host", "key", "keyLocation", "urlList"} as JSON.
HttpRequest MakeSubmitRequest(const std::string& endpoint, const std::string& key, const std::string& keyLocation,
                              const std::vector<std::string>& urls);

struct Submission {
    PingResult result;
    bool taken = false;                   // 200 or 202: the URLs count as submitted
    bool keyRefused = false;              // 403: the key must be checked again
    std::optional<std::time_t> waitUntil;  // 429: no IndexNow for the blog before this
};
// 200 and 202 are ok; 400, 403 and 422 are told in words; 429 waits as Retry-After
// says (seconds or an HTTP date), ten minutes when it says nothing.
Submission JudgeSubmission(const HttpOutcome& outcome, std::string_view body, std::size_t urlCount,
                           const PingSubject& subject, std::time_t now);

}  // namespace corvalle
