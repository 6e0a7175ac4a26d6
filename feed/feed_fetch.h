// Fetching a feed over the program's libcurl client: up to 5 redirects, http and https
// only, gzip accepted, conditional GET from the validators the server sent last time.
// The request and the judgement of its exchange are apart, so that many feeds can be
// fetched at once through ParallelExchanges; FetchFeed does one on this thread.
#pragma once

#include "feed.h"
#include "feed_reader.h"
#include "http_client.h"
#include "run_time_limit.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvalle {

// What makes a GET conditional: the ETag and Last-Modified of the feed's last answer,
// as received. Empty ones are not sent.
struct FeedValidators {
    std::string etag;
    std::string lastModified;
    bool operator==(const FeedValidators&) const = default;
};

enum class FeedError {
    None,
    Transfer,         // the exchange failed: see `transfer` (TooManyRedirects, BodyTooLarge, Timeout ...)
    HttpStatus,       // the server answered with a status other than 2xx or 304
    NotXml,           // see FeedReadError
    NotAFeed,
    UnknownEncoding,
};

struct FeedFetch {
    FeedError error = FeedError::None;
    TransferError transfer = TransferError::None;
    int curlCode = 0;      // of a failed transfer
    std::int64_t cap = 0;  // the cap a failed transfer ran past
    long httpStatus = 0;
    // What is wrong with a document that was fetched and not read, and what names it.
    FeedFault fault = FeedFault::None;
    std::string faultNamed;
    long faultLine = 0, faultColumn = 0;
    std::string message;   // why it failed, for people; empty when read
    std::string finalUrl;  // where the answer came from, after any redirects
    bool notModified = false;  // 304: the feed is as it was last time, and `feed` is empty
    // Of this answer; a 304 without them keeps the ones that were sent.
    FeedValidators validators;
    // The feed as read. Its hubs are those of the answer's Link headers followed by the
    // feed's own; its self URL is the Link header's when there is one (as WebSub has it),
    // else the feed's own. Link headers are resolved against finalUrl.
    FeedDocument feed;
    explicit operator bool() const { return error == FeedError::None; }
};

// The GET for `url` (UTF-8; other than ASCII is percent-encoded). Validators holding a
// control character are not sent.
HttpRequest MakeFeedRequest(std::string_view url, const FeedValidators& conditional = {});

// Judges the exchange of a request made by MakeFeedRequest with `sent`.
FeedFetch JudgeFeedExchange(const ExchangeResult& exchange, const FeedValidators& sent = {});

// Fetches and reads one feed on this thread; raising `cancel` ends it within a fraction
// of a second.
FeedFetch FetchFeed(std::string_view url, const FeedValidators& conditional = {},
                    const std::atomic<bool>* cancel = nullptr);

// Fetches and reads many feeds at once, at most `jobs` exchanges at a time, each held to
// the run's `limit`: one conditional GET per entry, in their order.
struct FeedToRead {
    std::string url;
    FeedValidators conditional;
};
std::vector<FeedFetch> FetchFeeds(const std::vector<FeedToRead>& feeds, int jobs, const RunTimeLimit& limit = {},
                                  const std::atomic<bool>* cancel = nullptr);

}  // namespace corvalle
