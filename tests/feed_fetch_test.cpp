// Fetching feeds from a loopback server as servers send them: through redirects, with
// Link headers, gzip, conditional GETs, and the failures a feed URL can have.
#include "feed_date.h"
#include "feed_fetch.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace corvalle {
namespace {

using test::LoopbackServer;

// A complete raw HTTP/1.1 response. Content-Length is taken from the body, and Connection: close
// ends each exchange. Every header line passed in must end in \r\n.
std::string Answer(int status, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\n" + headers + "Content-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Compresses with zlib into the gzip format, for a body sent with Content-Encoding: gzip.
std::string Gzip(const std::string& data) {
    z_stream z{};
    // A windowBits of 15 + 16 selects the gzip wrapper instead of the zlib one.
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound plus some slack leaves room for the whole output, so a single deflate call with
    // Z_FINISH must reach Z_STREAM_END.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // The buffer is trimmed to what deflate actually wrote.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// One item with a relative link, "/a", and the feed's own atom self link and hub link.
const std::string kRss = R"(<?xml version="1.0"?><rss version="2.0" xmlns:atom="http://www.w3.org/2005/Atom"><channel>
<atom:link rel="self" href="http://feeds.example/self"/><atom:link rel="hub" href="https://feed-hub.example/"/>
<item><guid>a</guid><link>/a</link><pubDate>Sat, 12 Dec 2026 17:40:00 GMT</pubDate></item></channel></rss>)";

TEST(FeedFetchTest, ARedirectedFeedWithLinkHeadersAndValidators) {
    LoopbackServer server;
    server.QueueResponse(Answer(301, "Location: /moved/feed.xml\r\n", ""));
    server.QueueResponse(Answer(200,
                                "Content-Type: application/rss+xml\r\nETag: W/\"v1\"\r\n"
                                "Last-Modified: Sat, 12 Dec 2026 17:40:00 GMT\r\n"
                                "Link: <https://header-hub.example/>; rel=\"hub\", </moved/self>; rel=self\r\n"
                                "link: <https://feed-hub.example/>; rel=hub\r\n",
                                kRss));
    FeedFetch fetch = FetchFeed(server.url("/feed"));
    ASSERT_TRUE(fetch) << fetch.message;
    EXPECT_EQ(fetch.finalUrl, server.url("/moved/feed.xml"));
    EXPECT_EQ(fetch.httpStatus, 200);
    EXPECT_FALSE(fetch.notModified);
    // The ETag is kept as sent, including its W/ weak prefix, alongside the Last-Modified.
    EXPECT_EQ(fetch.validators, (FeedValidators{"W/\"v1\"", "Sat, 12 Dec 2026 17:40:00 GMT"}));
    EXPECT_EQ(fetch.feed.self, server.url("/moved/self")) << "the Link header's self comes first";
    EXPECT_EQ(fetch.feed.hubs, (std::vector<std::string>{"https://header-hub.example/", "https://feed-hub.example/"}));
    ASSERT_EQ(fetch.feed.items.size(), 1u);
    EXPECT_EQ(fetch.feed.items[0].link, server.url("/a")) << "relative to where the feed came from";
    EXPECT_EQ(FormatUtc(*fetch.feed.items[0].date), "2026-12-12T17:40:00Z");

    // No validators were passed, so the first request must carry no conditional headers.
    const std::string head = test::RequestHead(server.requests().at(0));
    EXPECT_EQ(head.rfind("GET /feed HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("Accept-Encoding: "), std::string::npos) << "gzip is welcome";
    EXPECT_EQ(head.find("If-None-Match"), std::string::npos);
    EXPECT_EQ(head.find("If-Modified-Since"), std::string::npos);
}

// Validators are passed as {ETag, Last-Modified}.
TEST(FeedFetchTest, ConditionalGetAndNotModified) {
    LoopbackServer server;
    server.Respond(Answer(304, "", ""));
    FeedFetch fetch = FetchFeed(server.url("/feed"), {"\"v1\"", "Sat, 12 Dec 2026 17:40:00 GMT"});
    ASSERT_TRUE(fetch) << fetch.message;
    EXPECT_TRUE(fetch.notModified);
    EXPECT_TRUE(fetch.feed.items.empty());
    // The 304 sent no validators, so the ones sent in the request are kept.
    EXPECT_EQ(fetch.validators, (FeedValidators{"\"v1\"", "Sat, 12 Dec 2026 17:40:00 GMT"})) << "kept from the request";
    const std::string head = test::RequestHead(server.requests().at(0));
    EXPECT_NE(head.find("\r\nIf-None-Match: \"v1\"\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nIf-Modified-Since: Sat, 12 Dec 2026 17:40:00 GMT\r\n"), std::string::npos) << head;

    // A 304 that carries a new ETag replaces the stored one, while the empty Last-Modified stays
    // empty.
    server.Respond(Answer(304, "ETag: \"v2\"\r\n", ""));
    EXPECT_EQ(FetchFeed(server.url("/feed"), {"\"v1\"", ""}).validators, (FeedValidators{"\"v2\"", ""}));

    // A stored value that would put a line break into the request is not sent at all.
    server.Respond(Answer(200, "Content-Type: text/xml\r\n", kRss));
    // Both stored values contain CR or LF, and the fetch must still succeed without them.
    EXPECT_TRUE(FetchFeed(server.url("/feed"), {"\"x\"\r\nX-Injected: 1", "Sat\n"}));
    // This is the third request to this server: two 304s came first. Both If- headers must be
    // missing, not only the one carrying the injected text.
    const std::string third = test::RequestHead(server.requests().at(2));
    EXPECT_EQ(third.find("X-Injected"), std::string::npos) << third;
    EXPECT_EQ(third.find("If-"), std::string::npos) << third;
}

TEST(FeedFetchTest, AGzipFeedAndAShiftJisFeed) {
    LoopbackServer server;
    server.QueueResponse(Answer(200, "Content-Type: application/rss+xml\r\nContent-Encoding: gzip\r\n", Gzip(kRss)));
    FeedFetch gzip = FetchFeed(server.url("/feed.gz"));
    ASSERT_TRUE(gzip) << gzip.message;
    ASSERT_EQ(gzip.feed.items.size(), 1u);
    EXPECT_EQ(gzip.feed.items[0].id, "a");

    // The bytes follow the encoding in the XML declaration, since the Content-Type names no
    // charset. The guid must come out as the UTF-8 string the test expects.
    server.QueueResponse(Answer(200, "Content-Type: text/xml\r\n",
                                "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><rss><channel><item><guid>"
                                "\x93\xFA\x8B\x4C</guid></item></channel></rss>"));
    FeedFetch sjis = FetchFeed(server.url("/sjis"));
    ASSERT_TRUE(sjis) << sjis.message;
    ASSERT_EQ(sjis.feed.items.size(), 1u);
    EXPECT_EQ(sjis.feed.items[0].id, "日記");
}

// The one 302 answers every request, so the fetch gives up after following 5 redirects, which is 6
// requests in all.
TEST(FeedFetchTest, FailuresSayWhatWentWrong) {
    LoopbackServer loop;
    loop.Respond(Answer(302, "Location: /again\r\n", ""));
    FeedFetch looped = FetchFeed(loop.url("/feed"));
    EXPECT_EQ(looped.error, FeedError::Transfer);
    EXPECT_EQ(looped.transfer, TransferError::TooManyRedirects);
    EXPECT_EQ(looped.message, "more than 5 redirects (a redirect loop?)");
    EXPECT_EQ(loop.requestCount(), 6u) << "the request and 5 redirects";

    // Each case gets a fresh server answering once. An HTML page counts as NotXml here. 8 MiB plus
    // 1 byte, 8,388,609 bytes, trips BodyTooLarge. A redirect to ftp fails as a transfer error.
    struct Case {
        const char* name;
        std::string answer;
        FeedError error;
        TransferError transfer;
    } cases[] = {
        {"not found", Answer(404, "Content-Type: text/html\r\n", "<p>no"), FeedError::HttpStatus, TransferError::None},
        {"server error", Answer(503, "", ""), FeedError::HttpStatus, TransferError::None},
        {"a redirect elsewhere than http", Answer(301, "Location: ftp://127.0.0.1/feed\r\n", ""), FeedError::Transfer,
         TransferError::Transfer},
        {"broken", Answer(200, "Content-Type: text/xml\r\n", "<rss><channel><item></channel></rss>"),
         FeedError::NotXml, TransferError::None},
        {"an HTML page", Answer(200, "Content-Type: text/html\r\n", "<!doctype html><p>hi"), FeedError::NotXml,
         TransferError::None},
        {"not a feed", Answer(200, "Content-Type: text/xml\r\n", "<opml/>"), FeedError::NotAFeed, TransferError::None},
        {"over the cap", Answer(200, "Content-Type: text/xml\r\n", std::string(8 * 1024 * 1024 + 1, ' ')),
         FeedError::Transfer, TransferError::BodyTooLarge},
    };
    for (const Case& c : cases) {
        LoopbackServer server;
        server.Respond(c.answer);
        FeedFetch fetch = FetchFeed(server.url("/feed"));
        EXPECT_EQ(fetch.error, c.error) << c.name << ": " << fetch.message;
        EXPECT_EQ(fetch.transfer, c.transfer) << c.name;
        // Every failure must explain itself in its message, and no items survive a failed fetch.
        EXPECT_FALSE(fetch.message.empty()) << c.name;
        EXPECT_TRUE(fetch.feed.items.empty()) << c.name;
    }
    // A non-HTTP URL is refused as BadUrl, with no server involved.
    EXPECT_EQ(FetchFeed("ftp://127.0.0.1/feed").transfer, TransferError::BadUrl);
}

TEST(FeedFetchTest, ManyFeedsAtOnceThroughTheParallelRunner) {
    LoopbackServer a, b;
    a.Respond(Answer(200, "Content-Type: text/xml\r\n", kRss));
    b.Respond(Answer(500, "", ""));
    ParallelExchanges runner(4);
    // Results come back in request order: index 0 is a's answer and index 1 is b's.
    std::vector<ExchangeResult> results = runner.Run({MakeFeedRequest(a.url("/")), MakeFeedRequest(b.url("/"))});
    ASSERT_EQ(results.size(), 2u);
    // Fetching and judging are separate steps: the runner only transfers, and JudgeFeedExchange
    // reads each result afterwards.
    EXPECT_TRUE(JudgeFeedExchange(results[0]));
    EXPECT_EQ(JudgeFeedExchange(results[1]).error, FeedError::HttpStatus);
}

}  // namespace
}  // namespace corvalle
