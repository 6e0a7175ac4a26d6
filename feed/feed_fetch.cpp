/*
 * Builds the GET for a feed and turns its finished exchange into a FeedFetch. JudgeFeedExchange
 * checks, in order, a failed transfer, a 304, a status outside 2xx and a document ReadFeed cannot
 * read. Only a feed that was read gets the Link headers' self and hub links merged in and its hubs
 * passed through KeepUsableHubs. FetchFeed runs one request on this thread and FetchFeeds many
 * through ParallelExchanges, both through the same two functions.
 */
#include "feed_fetch.h"

#include "hub_limit.h"

#include "feed_reader.h"
#include "http_headers.h"
#include "url_resolve.h"

#include <algorithm>

namespace corvalle {

namespace {

// A validator holding a control byte, CR or LF among them, would break the request's header lines,
// so MakeFeedRequest leaves it out.
bool SafeHeaderValue(std::string_view value) {
    return std::none_of(value.begin(), value.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Only the first of a repeated header counts; a missing one gives an empty string, which
// MakeFeedRequest later treats as not to be sent.
std::string FirstHeader(const HttpOutcome& outcome, std::string_view name) {
    std::vector<std::string> values = HeaderValues(outcome, name);
    return values.empty() ? std::string() : values.front();
}

FeedError FromReadError(FeedReadError error) {
    switch (error) {
        case FeedReadError::None: return FeedError::None;
        case FeedReadError::NotXml: return FeedError::NotXml;
        case FeedReadError::NotAFeed: return FeedError::NotAFeed;
        case FeedReadError::UnknownEncoding: return FeedError::UnknownEncoding;
    }
    // Reached only for a value outside the listed enumerators.
    return FeedError::NotXml;
}

// Puts the self and hub links of the answer's Link headers before the feed's own.
void AddHeaderLinks(const HttpOutcome& outcome, FeedDocument& feed) {
    // The first Link self wins. Hubs keep their first position and repeats are dropped, header
    // hubs first and then the feed's own, so header hubs A, B with feed hubs B, C give A, B, C. A
    // target that cannot be resolved against finalUrl is skipped.
    std::string self;
    std::vector<std::string> hubs;
    for (const std::string& value : HeaderValues(outcome, "Link")) {
        for (const HeaderLink& link : ParseLinkHeader(value)) {
            std::optional<std::string> target = ResolveUrl(outcome.finalUrl, link.target);
            if (!target) continue;
            if (self.empty() && std::find(link.rels.begin(), link.rels.end(), "self") != link.rels.end()) self = *target;
            if (std::find(link.rels.begin(), link.rels.end(), "hub") != link.rels.end() &&
                std::find(hubs.begin(), hubs.end(), *target) == hubs.end())
                hubs.push_back(*target);
        }
    }
    for (std::string& hub : feed.hubs)
        if (std::find(hubs.begin(), hubs.end(), hub) == hubs.end()) hubs.push_back(std::move(hub));
    feed.hubs = std::move(hubs);
    if (!self.empty()) feed.self = std::move(self);
}

}  // namespace

HttpRequest MakeFeedRequest(std::string_view url, const FeedValidators& conditional) {
    HttpRequest request;
    request.url = PercentEncodeNonAscii(url);
    request.limits = kFetchLimits;
    request.acceptCompressed = true;
    request.headerLines = {
        "Accept: application/rss+xml, application/atom+xml, application/rdf+xml;q=0.9, application/xml;q=0.8, "
        "text/xml;q=0.8, */*;q=0.5"};
    // Validators go out as they were received last time, with no quoting or reformatting.
    if (!conditional.etag.empty() && SafeHeaderValue(conditional.etag))
        request.headerLines.push_back("If-None-Match: " + conditional.etag);
    if (!conditional.lastModified.empty() && SafeHeaderValue(conditional.lastModified))
        request.headerLines.push_back("If-Modified-Since: " + conditional.lastModified);
    return request;
}

FeedFetch JudgeFeedExchange(const ExchangeResult& exchange, const FeedValidators& sent) {
    const HttpOutcome& outcome = exchange.outcome;
    FeedFetch fetch;
    fetch.httpStatus = outcome.status;
    fetch.finalUrl = outcome.finalUrl;
    if (!outcome) {
        fetch.error = FeedError::Transfer;
        fetch.transfer = outcome.error;
        fetch.curlCode = outcome.curlCode;
        fetch.cap = outcome.cap;
        fetch.message = outcome.message;
        return fetch;
    }
    fetch.validators = {FirstHeader(outcome, "ETag"), FirstHeader(outcome, "Last-Modified")};
    // Checked before the 2xx range, which would reject it. The feed stays empty, and an answer
    // without ETag or Last-Modified keeps the sent ones so the next GET stays conditional.
    if (outcome.status == 304) {
        fetch.notModified = true;
        if (fetch.validators.etag.empty()) fetch.validators.etag = sent.etag;
        if (fetch.validators.lastModified.empty()) fetch.validators.lastModified = sent.lastModified;
        return fetch;
    }
    if (outcome.status < 200 || outcome.status > 299) {
        fetch.error = FeedError::HttpStatus;
        fetch.message = "HTTP " + std::to_string(outcome.status);
        return fetch;
    }
    FeedRead read = ReadFeed(exchange.body, outcome.finalUrl, outcome.contentType);
    if (!read) {
        fetch.error = FromReadError(read.error);
        fetch.fault = read.fault;
        fetch.faultNamed = std::move(read.named);
        fetch.faultLine = read.line;
        fetch.faultColumn = read.column;
        fetch.message = std::move(read.message);
        return fetch;
    }
    fetch.feed = std::move(read.feed);
    AddHeaderLinks(outcome, fetch.feed);
    // The count KeepUsableHubs returns is added to the hubs the reader already ignored.
    fetch.feed.ignoredHubs += KeepUsableHubs(fetch.feed.hubs);  // the Link headers' hubs come first
    return fetch;
}

FeedFetch FetchFeed(std::string_view url, const FeedValidators& conditional, const std::atomic<bool>* cancel) {
    HttpRequest request = MakeFeedRequest(url, conditional);
    request.cancel = cancel;
    return JudgeFeedExchange(ExchangeInMemory(request), conditional);
}

std::vector<FeedFetch> FetchFeeds(const std::vector<FeedToRead>& feeds, int jobs, const RunTimeLimit& limit,
                                  const std::atomic<bool>* cancel) {
    std::vector<HttpRequest> requests;
    requests.reserve(feeds.size());
    for (const FeedToRead& feed : feeds) {
        HttpRequest request = MakeFeedRequest(feed.url, feed.conditional);
        request.cancel = cancel;
        limit.Bound(request);
        requests.push_back(std::move(request));
    }
    ParallelExchanges runner(jobs);
    std::vector<ExchangeResult> results = runner.Run(requests);
    std::vector<FeedFetch> reads;
    reads.reserve(results.size());
    // Results pair with entries by position, so each is judged against the validators its own
    // request sent.
    for (std::size_t i = 0; i < results.size(); ++i) reads.push_back(JudgeFeedExchange(results[i], feeds[i].conditional));
    return reads;
}

}  // namespace corvalle
