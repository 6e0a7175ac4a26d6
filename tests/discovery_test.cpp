// Finding a blog's feed in its site page as browsers show it: the first RSS or Atom
// alternate link, resolved against the page and its <base>, in the page's own charset.
#include "codepage.h"
#include "blog_feed.h"
#include "discovery.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

using test::LoopbackServer;

// Relative hrefs resolve against this page's folder, /diary/, and a query-only href resolves
// against index.html itself.
constexpr const char* kPage = "http://blog.example/diary/index.html";

// Gives "url type" for the link that was found, or "" when none was found. declared stands for the
// charset from the Content-Type header.
std::string Found(const std::string& html, const std::string& declared = "") {
    auto link = FindFeedLink(html, kPage, declared);
    return link ? link->url + " " + link->type : "";
}

std::string Head(const std::string& inside) {
    return "<!DOCTYPE html><html><head>" + inside + "</head><body>hi</body></html>";
}

// The cases show the following. A <base> that comes after the link still applies. The type is
// lowercased and loses its parameter. Spaces around the href are dropped and &amp; is decoded.
// Links without a feed type, without an href, or with a mailto href are passed over. An <a> with
// rel=alternate does not count, and empty or binary input finds nothing.
TEST(DiscoveryTest, TheFirstRssOrAtomAlternateLinkResolved) {
    struct Case {
        const char* name;
        std::string html;
        const char* found;
    } cases[] = {
        {"relative", Head(R"(<link rel="alternate" type="application/rss+xml" href="feed.xml">)"),
         "http://blog.example/diary/feed.xml application/rss+xml"},
        {"absolute", Head(R"(<link rel="alternate" type="application/rss+xml" href="https://feeds.example/b">)"),
         "https://feeds.example/b application/rss+xml"},
        {"against <base>",
         Head(R"(<link rel=alternate type=application/atom+xml href="atom.xml"><base href="/other/">)"),
         "http://blog.example/other/atom.xml application/atom+xml"},
        {"Atom only", Head(R"(<link rel="alternate" type="application/atom+xml" href="/atom">)"),
         "http://blog.example/atom application/atom+xml"},
        {"RSS before Atom",
         Head(R"(<link rel="alternate" type="application/rss+xml" href="/rss">)"
              R"(<link rel="alternate" type="application/atom+xml" href="/atom">)"),
         "http://blog.example/rss application/rss+xml"},
        {"Atom before RSS",
         Head(R"(<link rel="alternate" type="application/atom+xml" href="/atom">)"
              R"(<link rel="alternate" type="application/rss+xml" href="/rss">)"),
         "http://blog.example/atom application/atom+xml"},
        {"rel as a list of words in any case, type with a parameter",
         Head(R"(<LINK REL="Feed  ALTERNATE" TYPE="Application/RSS+XML; charset=utf-8" HREF=" /r ">)"),
         "http://blog.example/r application/rss+xml"},
        {"other links first",
         Head(R"(<link rel="stylesheet alternate" type="text/css" href="/c.css">
                 <link rel="alternate" hreflang="en" href="/en/">
                 <link rel="alternate" type="application/json" href="/feed.json">
                 <link rel="alternate" type="application/rss+xml">
                 <link rel="alternate" type="application/rss+xml" href="mailto:me@blog.example">
                 <link rel="alternate" type="application/rss+xml" href="/last">)"),
         "http://blog.example/last application/rss+xml"},
        {"in the body of a page without a head",
         "<p>text<link rel='alternate' type='application/rss+xml' href='?feed=rss2'></p>",
         "http://blog.example/diary/index.html?feed=rss2 application/rss+xml"},
        {"entities in the href",
         Head(R"(<link rel="alternate" type="application/rss+xml" href="/?a=1&amp;feed=rss">)"),
         "http://blog.example/?a=1&feed=rss application/rss+xml"},
        {"no link",
         Head(R"(<link rel="icon" href="/favicon.ico"><a rel="alternate" type="application/rss+xml" href="/a">)"),
         ""},
        {"an empty page", "", ""},
        {"not HTML at all", std::string("\0\x01\x02\xFF", 4), ""},
    };
    // The case name is printed on failure so the failing row can be identified.
    for (const Case& c : cases) EXPECT_EQ(Found(c.html), c.found) << c.name;
}

TEST(DiscoveryTest, ThePagesOwnCharset) {
    const std::string link = "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"/日記/feed\">";
    // The href is turned into UTF-8 and percent-encoded with lowercase hex. Every charset below
    // must give this same URL.
    const std::string expected = "http://blog.example/%e6%97%a5%e8%a8%98/feed application/rss+xml";
    const std::string sjisLink = *Utf8ToCp932(link);
    const std::string eucLink = "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"/\xC6\xFC\xB5\xAD/feed\">";
    struct Case {
        const char* name;
        std::string html;
        // declared is the Content-Type charset, and "" means the header named none.
        std::string declared;
    } cases[] = {
        {"UTF-8 by default", Head(link), ""},
        {"Shift_JIS by <meta charset>", Head("<meta charset=\"Shift_JIS\">" + sjisLink), ""},
        {"EUC-JP by http-equiv",
         Head("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">" + eucLink), ""},
        {"Shift_JIS by the Content-Type, over the page's meta", Head("<meta charset=\"utf-8\">" + sjisLink), "Shift_JIS"},
        {"an unknown Content-Type charset gives way to the meta", Head("<meta charset=\"x-sjis\">" + sjisLink),
         "x-no-such"},
        {"a UTF-8 byte-order mark over everything", "\xEF\xBB\xBF" + Head("<meta charset=\"Shift_JIS\">" + link),
         "EUC-JP"},
    };
    // The cases show the order of precedence. A byte-order mark beats both the header and the
    // meta. A known header charset beats the meta, and an unknown one gives way to it. "x-sjis" is
    // accepted as Shift_JIS.
    for (const Case& c : cases) EXPECT_EQ(Found(c.html, c.declared), expected) << c.name;
    // A known label is returned as written; an unknown label falls back to UTF-8.
    EXPECT_EQ(PageCharset(Head("<meta charset=\"Shift_JIS\">"), ""), "Shift_JIS");
    EXPECT_EQ(PageCharset(Head("<meta charset=\"klingon\">"), ""), "UTF-8");
}

// Builds a raw HTTP/1.1 response with an exact Content-Length and Connection: close, so the client
// reads exactly the body.
std::string Answer(int status, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\n" + headers + "Content-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST(DiscoveryTest, FetchedPagesResolveAgainstWhereTheyCameFrom) {
    LoopbackServer server;
    // The 301 is served first and then the page, so the feed must resolve against /blog/, where
    // the page ended up, and not against "/".
    server.QueueResponse(Answer(301, "Location: /blog/\r\n", ""));
    server.QueueResponse(Answer(
        200, "Content-Type: text/html; charset=Shift_JIS\r\n",
        Head(*Utf8ToCp932(R"(<title>日記</title><link rel="alternate" type="application/atom+xml" href="atom.xml">)"))));
    Discovery found = FindBlogFeed(server.url("/")).discovery;
    ASSERT_TRUE(found) << found.message;
    EXPECT_EQ(found.pageUrl, server.url("/blog/"));
    EXPECT_EQ(found.feed.url, server.url("/blog/atom.xml"));
    EXPECT_EQ(found.feed.type, "application/atom+xml");
    // rfind with position 0 checks that the first request begins with a plain GET of "/".
    EXPECT_EQ(test::RequestHead(server.requests().at(0)).rfind("GET / HTTP/1.1\r\n", 0), 0u);
}

TEST(DiscoveryTest, PagesThatGiveNoFeedSayWhy) {
    LoopbackServer loop;
    // The server keeps redirecting "/" to itself, so the fetch must stop with TooManyRedirects.
    loop.Respond(Answer(302, "Location: /\r\n", ""));
    Discovery looped = FindBlogFeed(loop.url("/")).discovery;
    EXPECT_EQ(looped.error, DiscoveryError::Transfer);
    EXPECT_EQ(looped.transfer, TransferError::TooManyRedirects);

    const std::string feedLink = R"(<link rel="alternate" type="application/rss+xml" href="/feed">)";
    struct Case {
        const char* name;
        std::string answer;
        DiscoveryError error;
        TransferError transfer;
        const char* message;
    } cases[] = {
        {"over the cap",
         Answer(200, "Content-Type: text/html\r\n", Head(feedLink) + std::string(8 * 1024 * 1024, ' ')),
         DiscoveryError::Transfer, TransferError::BodyTooLarge, "response body larger than 8 MiB"},
        {"not HTML", Answer(200, "Content-Type: application/rss+xml\r\n", "<rss/>"), DiscoveryError::NotHtml,
         TransferError::None, "the page is not HTML (application/rss+xml)"},
        {"an image", Answer(200, "Content-Type: image/png\r\n", "\x89PNG"), DiscoveryError::NotHtml,
         TransferError::None, "the page is not HTML (image/png)"},
        {"not found", Answer(404, "Content-Type: text/html\r\n", Head(feedLink)), DiscoveryError::HttpStatus,
         TransferError::None, "HTTP 404"},
        {"no feed link", Answer(200, "Content-Type: text/html\r\n", Head("<title>x</title>")),
         DiscoveryError::NoFeedLink, TransferError::None, "the page names no RSS or Atom feed"},
    };
    for (const Case& c : cases) {
        LoopbackServer server;
        server.Respond(c.answer);
        Discovery found = FindBlogFeed(server.url("/")).discovery;
        EXPECT_EQ(found.error, c.error) << c.name;
        EXPECT_EQ(found.transfer, c.transfer) << c.name;
        EXPECT_EQ(found.message, c.message) << c.name;
        // No failure leaves a feed URL behind.
        EXPECT_TRUE(found.feed.url.empty()) << c.name;
    }

    LoopbackServer untyped;
    // This response has no Content-Type header, yet the page is still parsed as HTML and its feed
    // is found.
    untyped.Respond("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + Head(feedLink));
    Discovery found = FindBlogFeed(untyped.url("/")).discovery;
    EXPECT_TRUE(found) << "a page without a Content-Type is read: " << found.message;
}

}  // namespace
}  // namespace corvalle
