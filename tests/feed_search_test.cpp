/*
 * Tests the feed-search code in three parts. The static URL rewriting raises page sizes per search
 * service. Text is extracted between markers and from dc:date, and item links are collected from a
 * lower-cased page. CFeedSearch pages through results against a loopback HTTP server. SearchFirst
 * fetches the rewritten URL, replaces the link list and returns the page's first dc:date.
 * SearchNext steps the start offset by ten, up to start=1000. It takes a page only when the page's
 * date is newer than the reference, and Reset restarts the offsets. The last tests check that a
 * page is matched in its own encoding and that a non-ASCII URL goes out as percent-encoded UTF-8.
 */
#include "feed_search.h"
#include "folder.h"
#include "page_fetch.h"
#include "service_hosts.h"
#include "support/loopback_server.h"
#include "support/refused_port.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

using test::LoopbackServer;
namespace hosts = service_hosts;

// Returns the text between the first and second spaces of a request line; for "GET /feed?q=1
// HTTP/1.1" that is "/feed?q=1".
std::string RequestTarget(const std::string& raw) {
    size_t a = raw.find(' ') + 1;
    return raw.substr(a, raw.find(' ', a) - a);
}

// For the first host, num=10 or no num becomes num=100, and num=20 is kept. For the second host, n
// is treated the same way. For the third host, a missing dc becomes 100, dc=10 followed by another
// parameter becomes 50, and dc=10 at the end is kept. The livedoor-style URL is left as it is.
TEST(FeedSearchRewrite, AppliesTheServiceTable) {
    const std::string g = std::string("http://") + hosts::kGoogleBlogSearch + "/blogsearch_feeds?q=x";
    const std::string y = std::string("http://") + hosts::kYahooBlogSearch + "/rss?p=x";
    const std::string o = std::string("http://") + hosts::kGooBlogSearch + "/search?MT=x";
    struct Case {
        std::string url, fetched;
    } cases[] = {
        {g, g + "&num=100"},
        {g + "&num=10&hl=ja", g + "&num=100&hl=ja"},
        {g + "&num=20&hl=ja", g + "&num=20&hl=ja"},
        {y, y + "&n=100"},
        {y + "&n=10&x=1", y + "&n=100&x=1"},
        {o, o + "&dc=100"},
        {o + "&dc=10&x=1", o + "&dc=50&x=1"},
        {o + "&dc=10", o + "&dc=10"},
        {"http://" + std::string(hosts::kLivedoorFeedSearch) + "/search?sf=update_date&start=0",
         "http://" + std::string(hosts::kLivedoorFeedSearch) + "/search?sf=update_date&start=0"},
        // "num=" here exists only as the trail byte 0x6E of the character 0x83 0x6E.
        {g + "&x=\x83num=5", g + "&x=\x83num=5&num=100"},
    };
    // RewriteForService is static, so it needs no instance or file.
    for (const Case& c : cases) EXPECT_EQ(CFeedSearchBase::RewriteForService(c.url), c.fetched) << c.url;
}

// The default URL asks for results by update date from offset 0; a new search has no query text,
// and Reset("x", nullptr) returns 0.
TEST(FeedSearch, DefaultUrlIsLivedoorsAndQueriesAreEmpty) {
    CFeedSearch search(kScratchFileName);
    EXPECT_EQ(search.m_strDefaultUrl, std::string("http://") + hosts::kLivedoorFeedSearch + "/search?sf=update_date&start=0");
    EXPECT_EQ(search.QueryText(), "");
    EXPECT_FALSE(search.QueryFlag(1, 2));
    EXPECT_EQ(search.Reset("x", nullptr), 0);
}

// The first occurrence of each marker is taken, so an end marker that comes first gives "", as
// does a missing end or nothing in between. ExtractDate returns only the first dc:date and matches
// case-sensitively.
TEST(ExtractBetween, TakesTheTextBetweenTheFirstMarkers) {
    CFeedSearchBase s(kScratchFileName);
    EXPECT_EQ(s.ExtractBetween("a<b>x</b>", "<b>", "</b>"), "x");
    EXPECT_EQ(s.ExtractBetween("</b>a<b>x</b>", "<b>", "</b>"), "") << "end marker first";
    EXPECT_EQ(s.ExtractBetween("a<b>x", "<b>", "</b>"), "");
    EXPECT_EQ(s.ExtractBetween("<b></b>", "<b>", "</b>"), "");
    EXPECT_EQ(s.ExtractDate("<dc:date>2008-01-01T00:00:00+09:00</dc:date><dc:date>x</dc:date>"),
              "2008-01-01T00:00:00+09:00");
    EXPECT_EQ(s.ExtractDate("<DC:DATE>x</DC:DATE>"), "") << "dates are matched as fetched";
}

// Links come from a lower-cased copy of the page and are appended, so "kept" survives. No item at
// all gives false. An empty link stops collection but still returns true. An item without a link
// takes the next item's link, so "b" appears twice. An unclosed link is dropped, and an unclosed
// item is still read. Entities and spaces stay as they are.
TEST(ParseItems, CollectsLinksAsTheLowerCasedPageHasThem) {
    using V = std::vector<std::string>;
    struct Case {
        std::string page;
        bool result;
        V links;
    } cases[] = {
        {"<rss><ITEM><LINK>Page/A</LINK></ITEM><item><link>b</link></item></rss>", true, {"page/a", "b"}},
        {"<rss><channel><title>none</title></channel></rss>", false, {}},
        {"<item><link></link></item><item><link>b</link></item>", true, {}},
        {"<item><title>no link</title></item><item><link>b</link></item>", true, {"b", "b"}},
        // "<items" counts as the first item; the cut then runs to the real item's end.
        {"<items><link>chan</link></items><item><link>a</link></item>", true, {"chan"}},
        {"<item><link>a</link></item><item><link>cut off", true, {"a"}},
        {"<item><link>only</link>", true, {"only"}},
        {"<item><link>a&amp;b </link></item>", true, {"a&amp;b "}},
        // 0x83 0x41 (katakana a) keeps its trail byte although it is an upper-case A.
        {"<item><link>X\x83\x41</link></item>", true, {"x\x83\x41"}},
    };
    for (const Case& c : cases) {
        CFeedSearchBase s(kScratchFileName);
        V links = {"kept"};
        EXPECT_EQ(s.ParseItems(c.page, &links), c.result) << c.page;
        V expected = {"kept"};
        expected.insert(expected.end(), c.links.begin(), c.links.end());
        EXPECT_EQ(links, expected) << c.page;
    }
}

// Each test runs in a work directory with its own loopback server. none_ is passed empty as
// SearchFirst's date argument. Page builds a body whose channel dc:date is the page's date and
// which holds one item link.
class FeedSearchPaging : public test::InWorkDir {
protected:
    LoopbackServer server_;
    CFeedSearch search_{kScratchFileName};
    LinkList links_;
    std::string none_;

    static std::string Page(const std::string& date, const std::string& link) {
        return "<rss><channel><dc:date>" + date + "</dc:date><item><link>" + link + "</link></item></channel></rss>\n";
    }
};

// With the service host in the path, the request still gets &num=100. The link is lower-cased and
// replaces "old", and the return value is the page's dc:date.
TEST_F(FeedSearchPaging, SearchFirstFetchesRewrittenUrlAndReturnsTheFirstDate) {
    server_.RespondBody(Page("2008-05-01", "http://A/1"));
    std::string url = server_.url(std::string("/") + hosts::kGoogleBlogSearch + "/blogsearch_feeds?q=x");
    links_ = {"old"};
    EXPECT_EQ(search_.SearchFirst(url.c_str(), none_, &links_), "2008-05-01");
    EXPECT_EQ(links_, LinkList{"http://a/1"});
    EXPECT_EQ(RequestTarget(server_.requests().at(0)),
              std::string("/") + hosts::kGoogleBlogSearch + "/blogsearch_feeds?q=x&num=100");
}

// Each SearchNext asks for start 10 more than the last, so request i carries start=10*i. After
// start=1000 the next call fetches nothing, returns false and empties the links. After Reset,
// paging begins again at start=10.
TEST_F(FeedSearchPaging, SearchNextWalksOffsetsTenToAThousandThenStops) {
    server_.RespondBody(Page("2008-05-01", "l"));
    std::string url = server_.url("/search?sf=update_date&start=0");
    search_.SearchFirst(url.c_str(), none_, &links_);
    std::string reference = "2008-04-30";
    for (int i = 1; i <= 100; ++i) {
        ASSERT_TRUE(search_.SearchNext(url.c_str(), reference, &links_)) << i;
        EXPECT_EQ(links_, LinkList{"l"});
    }
    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 101u);
    EXPECT_EQ(RequestTarget(requests[1]), "/search?sf=update_date&start=10");
    EXPECT_EQ(RequestTarget(requests[10]), "/search?sf=update_date&start=100");
    EXPECT_EQ(RequestTarget(requests[100]), "/search?sf=update_date&start=1000");

    links_ = {"x"};
    EXPECT_FALSE(search_.SearchNext(url.c_str(), reference, &links_));
    EXPECT_TRUE(links_.empty());
    EXPECT_EQ(server_.requestCount(), 101u) << "nothing fetched after the hundredth page";

    search_.Reset(nullptr, nullptr);
    EXPECT_TRUE(search_.SearchNext(url.c_str(), reference, &links_));
    EXPECT_EQ(RequestTarget(server_.requests().back()), "/search?sf=update_date&start=10");
}

// Without a start parameter the URL is fetched unchanged. A date equal to the reference is not
// newer, and an empty reference takes any dated page. The year-only "2009" counts as newer than
// the page's 2008-05-01, so that page is not taken.
TEST_F(FeedSearchPaging, PagesAreTakenOnlyWhenNewerThanTheReference) {
    server_.RespondBody(Page("2008-05-01", "l"));
    std::string url = server_.url("/feed?q=1");  // no "&start=0": every page is the same URL
    struct Case {
        std::string reference;
        bool taken;
    } cases[] = {{"2008-05-01", false}, {"2008-04-30", true}, {"", true}, {"2009", false}};
    for (const Case& c : cases) {
        std::string reference = c.reference;
        links_ = {"x"};
        EXPECT_EQ(search_.SearchNext(url.c_str(), reference, &links_), c.taken) << c.reference;
        // The links are replaced when a page is taken and emptied when it is not.
        EXPECT_EQ(links_.empty(), !c.taken);
        EXPECT_EQ(RequestTarget(server_.requests().back()), "/feed?q=1");
    }
    server_.RespondBody("<rss><item><link>no date</link></item></rss>");
    std::string empty;
    EXPECT_FALSE(search_.SearchNext(url.c_str(), empty, &links_)) << "a page without a date is not newer";
}

// A refused connection gives an empty date, empties the links, and makes SearchNext return false.
TEST_F(FeedSearchPaging, UnreachableServiceGivesNoDateAndNoLinks) {
    test::RefusedPort refusing;
    std::string url = refusing.url("/search?start=0");
    links_ = {"x"};
    EXPECT_EQ(search_.SearchFirst(url.c_str(), none_, &links_), "");
    EXPECT_TRUE(links_.empty());
    std::string empty;
    EXPECT_FALSE(search_.SearchNext(url.c_str(), empty, &links_));
}

TEST(ParseItems, FeedsAreMatchedInTheirOwnEncoding) {
    // 「ブ」 is E3 83 96 in UTF-8: read as Shift_JIS, 0x96 would swallow the "<" after it.
    const std::string items = "<item><link>http://a.example/\xE3\x83\x96</link></item>"
                              "<item><link>http://B.example/</link></item>";
    struct Case {
        const char* name;
        std::string page;
    } cases[] = {
        {"XML declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss>" + items + "</rss>"},
        {"single quotes", "<?xml version='1.0' encoding='utf-8'?><rss>" + items + "</rss>"},
        {"byte-order mark", "\xEF\xBB\xBF<rss>" + items + "</rss>"},
    };
    // A UTF-8 declaration in double or single quotes, or a BOM, makes the page be matched as
    // UTF-8; the second link is still lower-cased.
    for (const Case& c : cases) {
        CFeedSearchBase s(kScratchFileName);
        LinkList links;
        EXPECT_TRUE(s.ParseItems(c.page, &links)) << c.name;
        EXPECT_EQ(links, (LinkList{"http://a.example/\xE3\x83\x96", "http://b.example/"})) << c.name;
    }
}

class FeedEncodingTest : public test::InWorkDir {
protected:
    LoopbackServer server_;
};

// With no declaration and no BOM, the Content-Type charset alone makes the page UTF-8, so both
// links come back whole.
TEST_F(FeedEncodingTest, ContentTypeCharsetMakesAPageUtf8) {
    server_.RespondBody("<rss><dc:date>2008</dc:date><item><link>http://a/\xE3\x83\x96</link></item>"
                        "<item><link>http://b/</link></item></rss>",
                        200, "application/rss+xml; charset=UTF-8");
    CFeedSearch search(kScratchFileName);
    LinkList links;
    std::string unused;
    EXPECT_EQ(search.SearchFirst(server_.url("/feed").c_str(), unused, &links), "2008");
    EXPECT_EQ(links, (LinkList{"http://a/\xE3\x83\x96", "http://b/"}));
}

// The Shift_JIS query bytes go out as their UTF-8 form, percent-encoded with upper-case hex.
TEST_F(FeedEncodingTest, NonAsciiUrlGoesOutAsPercentEncodedUtf8) {
    server_.RespondBody("<rss></rss>");
    std::string page;
    // 「ブログ」 in Shift_JIS.
    ASSERT_TRUE(FetchPage(kScratchFileName, server_.url("/search?q=\x83\x75\x83\x8D\x83\x4F"), page));
    EXPECT_EQ(RequestTarget(server_.requests().at(0)), "/search?q=%E3%83%96%E3%83%AD%E3%82%B0");
}

}  // namespace
}  // namespace corvalle
