// IndexNow against an endpoint on 127.0.0.1: it hears of the entries a blog keeps, the
// feed's newest 1,000 at most; a 429's wait holds back
// only the endpoint that asked for it, and says which one that was.
#include "announce_state.h"
#include "blog_sender.h"
#include "indexnow.h"
#include "indexnow_key.h"
#include "news.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace corvalle {
namespace {

using nlohmann::json;
using test::LoopbackServer;

constexpr std::int64_t kNow = 1'800'000'000;  // 2027-01-15T08:00:00Z
constexpr const char* kKey = "corvalle-test-key";

std::string Http429(const std::string& retryAfter) {
    return "HTTP/1.1 429 Too Many Requests\r\nRetry-After: " + retryAfter +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// A blog of `server`'s whose feed (already read) lists `count` entries under /blog/,
// its key already checked, announced to `endpoint`. The entries are days old, so their
// pages count as there and are not looked at first: these tests are about the endpoint.
BlogToSend BlogWith(const LoopbackServer& server, std::size_t count, const std::string& endpoint) {
    BlogToSend blog = Blog(server.url("/blog/"), "Blog");
    blog.now = kNow;
    blog.entry.feed = server.url("/blog/feed.xml");
    blog.entry.feedSource = FeedSource::Set;
    blog.entry.indexNowKey = kKey;
    blog.entry.state["indexnow"]["checked"] = IndexNowKeyLocation(blog.site, kKey, "");
    blog.settings.indexNowEndpoint = endpoint;
    FeedFetch read;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string link = server.url("/blog/" + std::to_string(i));
        read.feed.items.push_back({link, link, kNow - kGiveUpPageSeconds - 3600});
    }
    blog.feedRead = read;
    return blog;
}

// The urlList of the submission that was request `index` to the server.
std::vector<std::string> Submitted(const LoopbackServer& server, std::size_t index) {
    EXPECT_TRUE(server.WaitForRequests(index + 1, 30));
    const std::vector<std::string> requests = server.requests();
    if (requests.size() <= index) return {};
    return json::parse(test::RequestBody(requests[index]))["urlList"].get<std::vector<std::string>>();
}

// The entries still pending for IndexNow once `entry` is as recorded.
std::vector<std::string> PendingForIndexNow(const BlogToSend& blog, const AnnounceBlog& entry) {
    const BlogNews news = NewsFor(entry, blog.settings, blog.site, {}, std::nullopt, kNow, 0);
    for (const TargetNews& t : news.targets)
        if (t.target == IndexNowTarget(blog.settings.indexNowEndpoint)) return t.pending;
    ADD_FAILURE() << "no IndexNow target";
    return {};
}

// A blog keeps its feed's newest 1,000 entries, so that is all IndexNow hears of: one
// beyond them is neither submitted nor left pending (the 10,000-URL batch is
// IndexNow.ABatchHoldsTenThousandUrlsAndLeavesTheRest's).
TEST(IndexNowExchange, AFeedsNewestThousandEntriesGoAndNoneBeyondThem) {
    for (const std::size_t count : {kMaxKeptItems, kMaxKeptItems + 1}) {
        SCOPED_TRACE(count);
        LoopbackServer server;
        server.RespondBody("", 200, "text/plain");
        BlogToSend blog = BlogWith(server, count, server.url("/indexnow"));
        BlogSender sender;
        const BlogReport first = sender.Send(PingServers(), blog, {}, nullptr);
        ASSERT_EQ(first.results.size(), 1u);
        EXPECT_EQ(first.results[0].status, PingStatus::Ok) << first.results[0].detail;
        const std::vector<std::string> batch = Submitted(server, 0);
        ASSERT_EQ(batch.size(), kMaxKeptItems);
        EXPECT_EQ(batch.front(), server.url("/blog/0"));
        EXPECT_EQ(batch.back(), server.url("/blog/999"));

        ApplyUpdate(blog.entry, first.update);
        EXPECT_TRUE(PendingForIndexNow(blog, blog.entry).empty()) << "nothing waits for a later run";
        EXPECT_EQ(blog.entry.state["indexnow"]["submitted"].size(), kMaxKeptItems);

        // The next run, from what was kept, has nothing for IndexNow.
        blog.feedRead.reset();
        blog.readFeed = false;
        const BlogReport second = sender.Send(PingServers(), blog, {}, nullptr);
        EXPECT_TRUE(second.results.empty());
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(IndexNowExchange, AWaitHoldsBackOnlyTheEndpointThatAskedForIt) {
    LoopbackServer server;
    server.Respond(Http429("999999999999999999999999"));
    const std::string first = server.url("/indexnow"), second = server.url("/other-indexnow");
    BlogToSend blog = BlogWith(server, 3, first);
    BlogSender sender;

    const BlogReport refused = sender.Send(PingServers(), blog, {}, nullptr);
    ASSERT_EQ(refused.results.size(), 1u);
    EXPECT_EQ(refused.results[0].httpStatus, 429);
    EXPECT_EQ(refused.update.indexNowWaitUntil, kNow + kLongestIndexNowWait) << "a number too big is a day";
    EXPECT_EQ(refused.update.indexNowWaitFor, first);
    ApplyUpdate(blog.entry, refused.update);
    EXPECT_EQ(blog.entry.state["indexnow"]["wait_for"], first);
    blog.readFeed = false;

    // The endpoint that asked waits; the message names it.
    const BlogReport held = sender.Send(PingServers(), blog, {}, nullptr);
    EXPECT_TRUE(held.results.empty());
    ASSERT_EQ(held.notes.size(), 1u);
    EXPECT_EQ(held.notes[0], "IndexNow waits until 2027-01-16T08:00:00Z, as " + first + " asked");

    // Another endpoint is not held back by it.
    server.RespondBody("", 202, "text/plain");
    blog.settings.indexNowEndpoint = second;
    const BlogReport sent = sender.Send(PingServers(), blog, {}, nullptr);
    EXPECT_TRUE(sent.notes.empty());
    ASSERT_EQ(sent.results.size(), 1u);
    EXPECT_EQ(sent.results[0].status, PingStatus::Ok) << sent.results[0].detail;
    EXPECT_EQ(sent.results[0].server, second);
    ASSERT_TRUE(server.WaitForRequests(2, 30));
    EXPECT_EQ(test::RequestHead(server.requests()[1]).rfind("POST /other-indexnow ", 0), 0u);
    ApplyUpdate(blog.entry, sent.update);
    EXPECT_EQ(blog.entry.state["indexnow"]["wait_for"], first) << "the wait stays the first endpoint's";

    // Back at the first endpoint, its wait still holds, named as its own.
    blog.settings.indexNowEndpoint = first;
    blog.entry.state["items"].push_back({{"id", "new"}, {"link", server.url("/blog/new")}});
    const BlogReport again = sender.Send(PingServers(), blog, {}, nullptr);
    EXPECT_TRUE(again.results.empty());
    ASSERT_EQ(again.notes.size(), 1u);
    EXPECT_NE(again.notes[0].find("as " + first + " asked"), std::string::npos) << again.notes[0];
    EXPECT_EQ(server.requestCount(), 2u);
}

}  // namespace
}  // namespace corvalle
