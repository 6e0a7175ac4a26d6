// The ranking sites' ping URLs: built from the member's id (and key), and refused when
// an id or a key is missing, given where none is taken, or not safe in a URL's path.
#include "ranking_sites.h"
#include "server_list.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

TEST(RankingSitesTest, EachSiteBuildsItsUrlFromWhatItTakes) {
    struct Case {
        RankingSite site;
        std::string id, key;
        std::string url;  // empty when refused
        std::optional<RankingRefusal> refusal;
    } cases[] = {
        {RankingSite::Blogmura, "1234567", "", "https://ping.blogmura.com/xmlrpc/1234567/", {}},
        {RankingSite::Blogmura, " ab-c_d.e~f \t", "", "https://ping.blogmura.com/xmlrpc/ab-c_d.e~f/", {}},
        {RankingSite::With2, "1234", "abcDEF09", "https://blog.with2.net/ping.php/1234/abcDEF09", {}},
        {RankingSite::Fc2, "", "", "https://ping.fc2.com/", {}},
        {RankingSite::Blogmura, "", "", "", RankingRefusal{RankingPart::Id, RankingPartError::Missing}},
        {RankingSite::Blogmura, "   ", "", "", RankingRefusal{RankingPart::Id, RankingPartError::Missing}},
        {RankingSite::Blogmura, "12/34", "", "", RankingRefusal{RankingPart::Id, RankingPartError::NotUrlSafe}},
        {RankingSite::Blogmura, "12 34", "", "", RankingRefusal{RankingPart::Id, RankingPartError::NotUrlSafe}},
        {RankingSite::Blogmura, "..", "", "", RankingRefusal{RankingPart::Id, RankingPartError::NotUrlSafe}},
        {RankingSite::Blogmura, "a?b", "", "", RankingRefusal{RankingPart::Id, RankingPartError::NotUrlSafe}},
        {RankingSite::Blogmura, "a%2F", "", "", RankingRefusal{RankingPart::Id, RankingPartError::NotUrlSafe}},
        {RankingSite::Blogmura, "ブログ", "", "", RankingRefusal{RankingPart::Id, RankingPartError::NotUrlSafe}},
        {RankingSite::Blogmura, "123", "key", "", RankingRefusal{RankingPart::Key, RankingPartError::NotTaken}},
        {RankingSite::With2, "1234", "", "", RankingRefusal{RankingPart::Key, RankingPartError::Missing}},
        {RankingSite::With2, "", "key", "", RankingRefusal{RankingPart::Id, RankingPartError::Missing}},
        {RankingSite::With2, "1234", "k#y", "", RankingRefusal{RankingPart::Key, RankingPartError::NotUrlSafe}},
        {RankingSite::With2, "1234", "k\ny", "", RankingRefusal{RankingPart::Key, RankingPartError::NotUrlSafe}},
        {RankingSite::Fc2, "123", "", "", RankingRefusal{RankingPart::Id, RankingPartError::NotTaken}},
        {RankingSite::Fc2, "", "k", "", RankingRefusal{RankingPart::Key, RankingPartError::NotTaken}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(InfoOf(c.site).preset) + " id '" + c.id + "' key '" + c.key + "'");
        const RankingUrl got = BuildRankingUrl(c.site, c.id, c.key);
        EXPECT_EQ(got.url, c.url);
        ASSERT_EQ(got.refusal.has_value(), c.refusal.has_value());
        if (c.refusal) {
            EXPECT_EQ(got.refusal->part, c.refusal->part);
            EXPECT_EQ(got.refusal->error, c.refusal->error);
        } else {
            EXPECT_FALSE(CheckServerLine(got.url).error) << "a line ping.txt takes";
        }
    }
}

TEST(RankingSitesTest, PresetsAndHostsAreKnownByName) {
    ASSERT_EQ(RankingSites().size(), 3u);
    for (const RankingSiteInfo& info : RankingSites()) {
        EXPECT_EQ(RankingSiteByPreset(info.preset), info.site);
        EXPECT_TRUE(IsRankingSiteHost(info.host));
        EXPECT_EQ(&InfoOf(info.site), &info);
    }
    EXPECT_EQ(RankingSiteByPreset("with2"), RankingSite::With2);
    EXPECT_FALSE(RankingSiteByPreset("Blogmura"));
    EXPECT_FALSE(RankingSiteByPreset(""));
    EXPECT_TRUE(IsRankingSiteHost("PING.BlogMura.com"));
    EXPECT_FALSE(IsRankingSiteHost("blogmura.com"));
    EXPECT_FALSE(IsRankingSiteHost("ping.blogmura.com.example"));
}

}  // namespace
}  // namespace corvalle
