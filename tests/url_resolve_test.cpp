// Links as pages and feeds write them, made absolute the way a browser makes them.
#include "url_resolve.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

TEST(UrlResolveTest, ReferencesResolveAsBrowsersResolveThem) {
    // The base carries a query and a fragment. A bare query replaces only the query, a bare
    // fragment keeps the query, and an empty reference gives the base without its fragment.
    const std::string base = "http://example.com/blog/index.html?q=1#top";
    struct Case {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"feed.xml", "http://example.com/blog/feed.xml"},
        {"/rss", "http://example.com/rss"},
        {"../atom.xml", "http://example.com/atom.xml"},
        {"?feed=rss2", "http://example.com/blog/index.html?feed=rss2"},
        {"//cdn.example.org/f.xml", "http://cdn.example.org/f.xml"},
        {"https://other.example/feed", "https://other.example/feed"},
        {"  \tfeed.xml\n ", "http://example.com/blog/feed.xml"},
        {"fe\ned.xml", "http://example.com/blog/feed.xml"},
        {"a b.xml", "http://example.com/blog/a%20b.xml"},
        {"#comments", "http://example.com/blog/index.html?q=1#comments"},
        {"", "http://example.com/blog/index.html?q=1"},
        {"フィード.xml", "http://example.com/blog/%e3%83%95%e3%82%a3%e3%83%bc%e3%83%89.xml"},
        {"a%20b?x=%41", "http://example.com/blog/a%20b?x=%41"},
    };
    // Whitespace around a reference and newlines inside it are removed, and a space inside becomes
    // %20. Non-ASCII characters are escaped in lowercase hex, and escapes already present stay as
    // they are.
    for (const Case& c : cases) {
        auto resolved = ResolveUrl(base, c.reference);
        ASSERT_TRUE(resolved) << c.reference;
        EXPECT_EQ(*resolved, c.expected) << c.reference;
    }
    // A reference in another scheme, or a base that is not a URL, gives no result.
    EXPECT_FALSE(ResolveUrl(base, "mailto:me@example.com")) << "a scheme libcurl cannot fetch";
    EXPECT_FALSE(ResolveUrl("not a url", "feed.xml"));
}

TEST(UrlResolveTest, OnlyAbsoluteHttpUrlsWithAHostPass) {
    for (const char* good : {"http://example.com/", "https://example.com", "HTTP://EXAMPLE.COM/a?b=c#d",
                             "http://127.0.0.1:8080/x", "http://[::1]/", "https://例え.jp/ブログ/"})
        EXPECT_TRUE(IsAbsoluteHttpUrl(good)) << good;
    // Only http and https pass, in any letter case, and only with "//" and a host. A space or tab,
    // a port such as 99999, or any other scheme fails.
    for (const char* bad : {"", "example.com", "/blog/", "ftp://example.com/", "http:/example.com/", "http://",
                            "http:example.com", "http://a b/", "http://a/\t", "http://a:99999/", "javascript:alert(1)",
                            "feed://example.com/"})
        EXPECT_FALSE(IsAbsoluteHttpUrl(bad)) << bad;
}

}  // namespace
}  // namespace corvalle
