/*
 * Builds the request for a blog's site page and judges its response, giving a Discovery that holds
 * either the feed link or the reason there is none, together with the page's status and final URL.
 */
#include "discovery.h"

#include "http_headers.h"

namespace corvalle {

HttpRequest MakePageRequest(std::string_view siteUrl) {
    HttpRequest request;
    // Non-ASCII characters in the site URL are percent-encoded before the request is made.
    request.url = PercentEncodeNonAscii(siteUrl);
    request.limits = kFetchLimits;
    request.acceptCompressed = true;
    request.headerLines = {"Accept: text/html, application/xhtml+xml;q=0.9, */*;q=0.5"};
    return request;
}

Discovery JudgePageExchange(const ExchangeResult& exchange) {
    const HttpOutcome& outcome = exchange.outcome;
    Discovery found;
    // Status and final URL are set before any check, so every failure reports them too.
    found.httpStatus = outcome.status;
    found.pageUrl = outcome.finalUrl;
    auto fail = [&](DiscoveryError error, std::string message) {
        found.error = error;
        found.message = std::move(message);
        return found;
    };
    if (!outcome) {
        found.transfer = outcome.error;
        found.curlCode = outcome.curlCode;
        found.cap = outcome.cap;
        return fail(DiscoveryError::Transfer, outcome.message);
    }
    // Only 200 to 299 pass; a 404, for example, gives HttpStatus with the message "HTTP 404".
    if (outcome.status < 200 || outcome.status > 299)
        return fail(DiscoveryError::HttpStatus, "HTTP " + std::to_string(outcome.status));
    // A page without a Content-Type is read all the same.
    const std::string media = MediaType(outcome.contentType);
    if (!media.empty() && media != "text/html" && media != "application/xhtml+xml") {
        found.mediaType = media;
        return fail(DiscoveryError::NotHtml, "the page is not HTML (" + media + ")");
    }
    std::optional<FeedLink> link =
        FindFeedLink(exchange.body, outcome.finalUrl, MediaTypeParameter(outcome.contentType, "charset"));
    if (!link) return fail(DiscoveryError::NoFeedLink, "the page names no RSS or Atom feed");
    found.feed = std::move(*link);
    return found;
}

}  // namespace corvalle
