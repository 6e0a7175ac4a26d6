/*
 * Finds blog feeds over HTTP and records what was found in blog entries. FindBlogFeeds runs two
 * rounds on one runner: every site page first, then one feed request for each page that named a
 * feed, so a feed fetch always follows its own page. RecordFinding and RecordFeedLinks write a
 * result into an AnnounceBlog. DiscoveryDue reads the time RecordFinding stamps to space out later
 * attempts.
 */
#include "blog_feed.h"

#include "feed_date.h"

namespace corvalle {

namespace {
constexpr std::int64_t kRediscoverSeconds = 24 * 60 * 60;
}

FeedFinding FindBlogFeed(std::string_view siteUrl, const std::atomic<bool>* cancel, const RunTimeLimit& limit) {
    // One site gives exactly one finding, so front() always exists.
    return FindBlogFeeds({std::string(siteUrl)}, 1, limit, cancel).front();
}

std::vector<FeedFinding> FindBlogFeeds(const std::vector<std::string>& siteUrls, int jobs, const RunTimeLimit& limit,
                                       const std::atomic<bool>* cancel) {
    ParallelExchanges runner(jobs);
    std::vector<HttpRequest> pages;
    for (const std::string& site : siteUrls) {
        pages.push_back(MakePageRequest(site));
        pages.back().cancel = cancel;
        limit.Bound(pages.back());
    }
    std::vector<ExchangeResult> pageResults = runner.Run(pages);

    std::vector<FeedFinding> findings(siteUrls.size());
    std::vector<HttpRequest> feeds;
    // Runs parallel to `feeds`: feedOf[j] is the index in `findings` for feeds[j]. With sites A, B
    // and C where only B and C name a feed, feedOf is {1, 2}.
    std::vector<std::size_t> feedOf;  // the finding each feed request belongs to
    for (std::size_t i = 0; i < siteUrls.size(); ++i) {
        findings[i].discovery = JudgePageExchange(pageResults[i]);
        findings[i].page = pageResults[i].outcome;
        if (!findings[i].discovery) continue;
        feeds.push_back(MakeFeedRequest(findings[i].discovery.feed.url));
        feeds.back().cancel = cancel;
        limit.Bound(feeds.back());
        feedOf.push_back(i);
    }
    std::vector<ExchangeResult> feedResults = runner.Run(feeds);
    for (std::size_t j = 0; j < feedResults.size(); ++j) findings[feedOf[j]].feed = JudgeFeedExchange(feedResults[j]);
    return findings;
}

void RecordFeedLinks(AnnounceBlog& blog, const FeedDocument& feed) {
    blog.hubs = feed.hubs;
    blog.self = feed.self;
}

void RecordFinding(AnnounceBlog& blog, const FeedFinding& finding, std::int64_t now) {
    blog.state[kDiscoveryTriedKey] = FormatUtc(now);
    // The attempt time is stamped before this return, so a blog whose feed the user set or ruled
    // out still gets its time but keeps its feed.
    if (blog.feedSource == FeedSource::Set || blog.feedSource == FeedSource::None) return;
    const Discovery& found = finding.discovery;
    if (found) {
        // A different URL means the old hubs and self URL belong to another feed, so they are
        // dropped before the new feed's are taken.
        if (blog.feed != found.feed.url) {
            blog.hubs.clear();
            blog.self.clear();
        }
        blog.feed = found.feed.url;
        blog.feedSource = FeedSource::Found;
        // Links are taken only when the feed was fetched and read; otherwise an unchanged URL
        // keeps its earlier hubs and self URL.
        if (finding.feed && *finding.feed) RecordFeedLinks(blog, finding.feed->feed);
    } else if (found.error == DiscoveryError::NoFeedLink && blog.feedSource == FeedSource::Found) {
        blog.feed.clear();
        blog.feedSource = FeedSource::Unknown;
        blog.hubs.clear();
        blog.self.clear();
    }
}

bool DiscoveryDue(const AnnounceBlog& blog, std::int64_t now) {
    if (blog.feedSource != FeedSource::Unknown) return false;
    auto tried = blog.state.find(kDiscoveryTriedKey);
    if (tried == blog.state.end() || !tried->is_string()) return true;
    std::optional<std::int64_t> at = ParseW3cDate(tried->get<std::string>());
    // With now at 100000, a try at 20000 is 80000 seconds old, under 86400, so not due; an
    // unreadable time, or one after now, makes it due.
    return !at || *at > now || now - *at >= kRediscoverSeconds;
}

}  // namespace corvalle
