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

// The most URLs one submission may carry; the others wait for the next.
inline constexpr std::size_t kIndexNowMaxUrls = 10000;
// How long IndexNow waits after a 429 that names no time, and at the most.
inline constexpr std::time_t kIndexNowDefaultWait = 10 * 60;
inline constexpr std::time_t kLongestIndexNowWait = 24 * 60 * 60;

// What a key location vouches for: the URLs of its scheme, host and port whose path
// lies in its folder (a key file at https://h/blog/KEY.txt covers https://h/blog/...,
// not http://h/blog/... nor https://h/other/...). Paths are compared after libcurl
// has resolved their "." and ".." segments.
class KeyLocationScope {
public:
    explicit KeyLocationScope(const std::string& keyLocation);
    bool Covers(const std::string& url) const;

private:
    std::string scheme_, host_, port_, folder_;
    bool valid_ = false;
};

// The URLs of `urls` the key location covers, in their order.
std::vector<std::string> UrlsUnderKeyLocation(const std::vector<std::string>& urls, const std::string& keyLocation);
// Whether it covers any of `urls` (a blog's links): when not, IndexNow never sends.
bool KeyLocationCoversAny(const std::vector<std::string>& urls, const std::string& keyLocation);

// The next submission of `urls` (those the key location covers, none twice): at most
// kIndexNowMaxUrls of them; the others are left for a later one.
struct IndexNowBatch {
    std::vector<std::string> urls, left;
};
IndexNowBatch NextIndexNowBatch(const std::vector<std::string>& urls);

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
// says (seconds or an HTTP date), ten minutes when it says nothing or nothing readable,
// and never longer than kLongestIndexNowWait, however far it names.
Submission JudgeSubmission(const HttpOutcome& outcome, std::string_view body, std::size_t urlCount,
                           const PingSubject& subject, std::time_t now);

}  // namespace corvalle
