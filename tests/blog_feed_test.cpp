// What finding a blog's feed records in its announce.json entry, and when a run should
// look again.
#include "blog_feed.h"
#include "feed_date.h"
#include "support/loopback_server.h"
#include "support/refused_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace corvalle {
namespace {

using test::LoopbackServer;

// A fixed "now" is passed to RecordFinding and DiscoveryDue, so the stored stamp and the age
// comparisons are exact.
constexpr std::int64_t kNow = 1797097200;  // 2026-12-12T17:40:00Z

// Builds a discovery that found `url` as an RSS feed, with a fetch attached in both branches. A
// readable fetch carries the hubs and a self link of url + "#self"; an unreadable one carries only
// FeedError::HttpStatus.
FeedFinding Found(const std::string& url, bool readable, std::vector<std::string> hubs = {}) {
    FeedFinding finding;
    finding.discovery.feed = {url, "application/rss+xml"};
    FeedFetch fetch;
    if (readable) {
        fetch.feed.hubs = std::move(hubs);
        fetch.feed.self = url + "#self";
    } else {
        fetch.error = FeedError::HttpStatus;
    }
    finding.feed = fetch;
    return finding;
}

// A failed discovery with no feed fetch attached.
FeedFinding Failed(DiscoveryError error) {
    FeedFinding finding;
    finding.discovery.error = error;
    return finding;
}

AnnounceBlog Blog(FeedSource source, const std::string& feed, std::vector<std::string> hubs = {}) {
    AnnounceBlog blog;
    blog.feedSource = source;
    blog.feed = feed;
    blog.hubs = std::move(hubs);
    return blog;
}

TEST(BlogFeedTest, AFindingIsRecordedUnlessTheUserDecided) {
    struct Case {
        const char* name;
        AnnounceBlog before;
        FeedFinding finding;
        AnnounceBlog after;  // state aside
    } cases[] = {
        {"found and read", Blog(FeedSource::Unknown, ""), Found("http://a/feed", true, {"https://hub/"}),
         [] {
             // A readable fetch records the feed, its hubs and its self link. The unreadable cases
             // below keep the feed URL but drop the old hubs.
             AnnounceBlog b = Blog(FeedSource::Found, "http://a/feed", {"https://hub/"});
             b.self = "http://a/feed#self";
             return b;
         }()},
        {"found, not readable", Blog(FeedSource::Unknown, ""), Found("http://a/feed", false),
         Blog(FeedSource::Found, "http://a/feed")},
        {"found elsewhere now", Blog(FeedSource::Found, "http://a/old", {"https://hub/"}), Found("http://a/new", false),
         Blog(FeedSource::Found, "http://a/new")},
        {"set by the user", Blog(FeedSource::Set, "http://a/mine"), Found("http://a/feed", true),
         Blog(FeedSource::Set, "http://a/mine")},
        {"none by the user", Blog(FeedSource::None, ""), Found("http://a/feed", true), Blog(FeedSource::None, "")},
        {"the page names none any more", Blog(FeedSource::Found, "http://a/feed", {"https://hub/"}),
         Failed(DiscoveryError::NoFeedLink), Blog(FeedSource::Unknown, "")},
        {"the page could not be read", Blog(FeedSource::Found, "http://a/feed", {"https://hub/"}),
         Failed(DiscoveryError::Transfer), Blog(FeedSource::Found, "http://a/feed", {"https://hub/"})},
    };
    // Every case, including those left alone, gets the discovery_tried stamp. The state is then
    // cleared so that only the remaining fields are compared.
    for (Case& c : cases) {
        AnnounceBlog blog = c.before;
        RecordFinding(blog, c.finding, kNow);
        EXPECT_EQ(blog.state, nlohmann::json({{"discovery_tried", "2026-12-12T17:40:00Z"}})) << c.name;
        blog.state = nlohmann::json::object();
        EXPECT_EQ(blog, c.after) << c.name;
    }
}

TEST(BlogFeedTest, DiscoveryIsDueOnceADayWhileTheFeedIsUnknown) {
    auto tried = [](FeedSource source, nlohmann::json when) {
        // An Unknown blog has no feed URL; the others get one. A null `when` leaves
        // discovery_tried unset.
        AnnounceBlog blog = Blog(source, source == FeedSource::Unknown ? "" : "http://a/feed");
        if (!when.is_null()) blog.state["discovery_tried"] = when;
        return blog;
    };
    struct Case {
        const char* name;
        AnnounceBlog blog;
        bool due;
    } cases[] = {
        {"never tried", tried(FeedSource::Unknown, nullptr), true},
        {"tried an hour ago", tried(FeedSource::Unknown, FormatUtc(kNow - 3600)), false},
        {"tried just under a day ago", tried(FeedSource::Unknown, FormatUtc(kNow - 86399)), false},
        {"tried a day ago", tried(FeedSource::Unknown, FormatUtc(kNow - 86400)), true},
        {"tried 'tomorrow' (a clock set back)", tried(FeedSource::Unknown, FormatUtc(kNow + 3600)), true},
        {"an unreadable time", tried(FeedSource::Unknown, "yesterday"), true},
        {"a time that is not text", tried(FeedSource::Unknown, 12), true},
        {"found", tried(FeedSource::Found, nullptr), false},
        {"set", tried(FeedSource::Set, nullptr), false},
        {"none", tried(FeedSource::None, nullptr), false},
    };
    for (const Case& c : cases) EXPECT_EQ(DiscoveryDue(c.blog, kNow), c.due) << c.name;
}

// A complete raw HTTP/1.1 response with an exact Content-Length and Connection: close, for
// queueing on a loopback server.
std::string Answer(const std::string& contentType, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST(BlogFeedTest, ManyBlogsAtOnceInTheirOrder) {
    LoopbackServer withFeed, withoutFeed;
    // Queued answers go out in order: first the page naming /feed, then the feed, which names a
    // hub.
    withFeed.QueueResponse(Answer(
        "text/html", R"(<html><head><link rel="alternate" type="application/rss+xml" href="/feed"></head></html>)"));
    withFeed.QueueResponse(Answer("application/rss+xml", R"(<rss xmlns:atom="http://www.w3.org/2005/Atom"><channel>
        <atom:link rel="hub" href="https://hub.example/"/></channel></rss>)"));
    // Respond gives this one page to every request.
    withoutFeed.Respond(Answer("text/html", "<html><head><title>x</title></head></html>"));
    // A URL on which no connection is accepted, which yields TransferError::Connect.
    test::RefusedPort refusing;
    std::string gone = refusing.url("/");
    // The findings come back in the order of the URLs given.
    std::vector<FeedFinding> findings = FindBlogFeeds({withFeed.url("/"), withoutFeed.url("/"), gone}, 4);
    ASSERT_EQ(findings.size(), 3u);
    ASSERT_TRUE(findings[0].discovery) << findings[0].discovery.message;
    EXPECT_EQ(findings[0].discovery.feed.url, withFeed.url("/feed"));
    ASSERT_TRUE(findings[0].feed && *findings[0].feed) << findings[0].feed->message;
    EXPECT_EQ(findings[0].feed->feed.hubs, std::vector<std::string>{"https://hub.example/"});
    EXPECT_EQ(findings[1].discovery.error, DiscoveryError::NoFeedLink);
    // When discovery fails, no feed fetch is attached.
    EXPECT_FALSE(findings[1].feed);
    EXPECT_EQ(findings[2].discovery.error, DiscoveryError::Transfer);
    EXPECT_EQ(findings[2].discovery.transfer, TransferError::Connect);

    withFeed.QueueResponse(Answer(
        "text/html", R"(<html><head><link rel="alternate" type="application/atom+xml" href="/atom"></head></html>)"));
    // Discovery succeeds on the atom link, but the feed's plain-text body gives NotXml.
    withFeed.QueueResponse(Answer("text/plain", "not a feed"));
    FeedFinding one = FindBlogFeed(withFeed.url("/"));
    EXPECT_TRUE(one.discovery);
    ASSERT_TRUE(one.feed);
    EXPECT_EQ(one.feed->error, FeedError::NotXml);
}

TEST(BlogFeedTest, ALookThatIsCancelledEndsAtOnceAsAFailedFetch) {
    // A site that never answers would hold the look for its whole minute.
    LoopbackServer silent;
    silent.SetMode(LoopbackServer::Mode::Silent);
    std::atomic<bool> cancel{false};
    // Raises the cancel only after the silent server has the request in hand, so the fetch is
    // cancelled while it waits, not before it starts.
    std::thread raise([&] {
        silent.WaitForRequests(1);
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    FeedFinding finding = FindBlogFeed(silent.url("/"), &cancel);
    // Joined before any check, since the thread holds references to `silent` and `cancel`.
    raise.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "well before the fetch's bound";
    EXPECT_EQ(finding.discovery.error, DiscoveryError::Transfer);
    EXPECT_EQ(finding.discovery.transfer, TransferError::Cancelled);
    EXPECT_FALSE(finding.feed);
}

}  // namespace
}  // namespace corvalle
