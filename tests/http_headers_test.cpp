// The header values a feed or a page comes with: its media type and charset, and the
// hub and self links of HTTP Link headers.
#include "http_headers.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

TEST(HttpHeadersTest, MediaTypeAndCharset) {
    // The type is trimmed and lower-cased, and its parameters are dropped.
    EXPECT_EQ(MediaType(" Text/HTML ; charset=Shift_JIS"), "text/html");
    EXPECT_EQ(MediaType("application/rss+xml"), "application/rss+xml");
    EXPECT_EQ(MediaType(""), "");
    EXPECT_EQ(MediaTypeParameter("text/html; charset=Shift_JIS", "charset"), "Shift_JIS");
    // Parameter names match regardless of case, and the quotes around a value are removed.
    EXPECT_EQ(MediaTypeParameter("text/html;CHARSET=\"euc-jp\"", "charset"), "euc-jp");
    // The semicolon inside the quoted q value does not split parameters, and spaces around = are
    // ignored.
    EXPECT_EQ(MediaTypeParameter("text/xml; q=\"a;b\"; charset = utf-8 ; x=y", "charset"), "utf-8");
    EXPECT_EQ(MediaTypeParameter("text/html", "charset"), "");
    // An empty value reads the same as a missing parameter.
    EXPECT_EQ(MediaTypeParameter("text/html; charset=", "charset"), "");
    EXPECT_EQ(MediaTypeParameter("text/html; charset=a; charset=b", "charset"), "a") << "the first one counts";
}

TEST(HttpHeadersTest, LinkHeadersWithSeveralLinksAndRelations) {
    // Commas inside angle brackets or quoted values do not split links. The third link's rel value
    // yields two relations, lower-cased and split on runs of spaces. The fourth link has no rel.
    auto links = ParseLinkHeader(
        "<https://hub.example/>; rel=\"hub\", <http://blog.example/feed>; rel=self; type=\"application/rss+xml\","
        "<https://other.example/a,b>;title=\"x, y; z\";REL=\"Hub  Alternate\", <https://cc.example/>");
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0].target, "https://hub.example/");
    EXPECT_EQ(links[0].rels, std::vector<std::string>{"hub"});
    EXPECT_EQ(links[1].target, "http://blog.example/feed");
    EXPECT_EQ(links[1].rels, std::vector<std::string>{"self"});
    EXPECT_EQ(links[2].target, "https://other.example/a,b");
    EXPECT_EQ(links[2].rels, (std::vector<std::string>{"hub", "alternate"}));
    EXPECT_EQ(links[3].target, "https://cc.example/");
    EXPECT_TRUE(links[3].rels.empty());

    // The first entry has no angle brackets and the last never closes its bracket, so both are
    // skipped.
    auto damaged = ParseLinkHeader("garbage; rel=hub, <https://kept.example/>; rel=hub, <https://open.example/; rel=hub");
    ASSERT_EQ(damaged.size(), 1u) << "a malformed link is skipped, the next still read";
    EXPECT_EQ(damaged[0].target, "https://kept.example/");
    EXPECT_TRUE(ParseLinkHeader("").empty());
    // Only the first rel parameter counts.
    auto firstRel = ParseLinkHeader("<a>; rel=self; rel=hub");
    ASSERT_EQ(firstRel.size(), 1u);
    EXPECT_EQ(firstRel[0].rels, std::vector<std::string>{"self"});
}

}  // namespace
}  // namespace corvalle
