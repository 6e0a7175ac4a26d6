// Finding a blog's feed from its site page: fetch the page (up to 5 redirects, http and
// https only, 60 seconds, the 8 MiB body cap), read it as HTML and take its first RSS or
// Atom <link rel="alternate">. The request and the judgement of its exchange are apart,
// so that many blogs can be looked at at once through ParallelExchanges (FindBlogFeeds
// in blog_feed.h, the one way a feed is looked for).
#pragma once

#include "html_feed_link.h"
#include "http_client.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvalle {

enum class DiscoveryError {
    None,
    Transfer,    // the page could not be fetched: see `transfer` (TooManyRedirects, BodyTooLarge ...)
    HttpStatus,  // the server answered with a status other than 2xx
    NotHtml,     // the Content-Type names something other than an HTML page
    NoFeedLink,  // the page was read and names no RSS or Atom feed
};

struct Discovery {
    DiscoveryError error = DiscoveryError::None;
    TransferError transfer = TransferError::None;
    int curlCode = 0;      // of a failed transfer
    std::int64_t cap = 0;  // the cap a failed transfer ran past
    long httpStatus = 0;
    std::string mediaType;  // what the page is, when it is not HTML
    std::string message;  // why no feed was found, for people; empty when one was
    std::string pageUrl;  // where the page came from, after any redirects
    FeedLink feed;        // when found
    explicit operator bool() const { return error == DiscoveryError::None; }
};

// The GET for a site page at `siteUrl` (UTF-8; other than ASCII is percent-encoded).
HttpRequest MakePageRequest(std::string_view siteUrl);

// Judges the exchange of a request made by MakePageRequest.
Discovery JudgePageExchange(const ExchangeResult& exchange);

}  // namespace corvalle
