// Changing a blog's settings as the window and `blogs set` do: each kind of feed change,
// the key, and a new site URL that takes the blog's entry with it.
#include "blog_settings.h"
#include "codepage.h"
#include "support/announce_read.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvalle {
namespace {

// A fixed clock, so the discovery_tried stamp the cases expect is the one this value is written
// as.
constexpr std::int64_t kNow = 1797097200;  // 2026-12-12T17:40:00Z

// Builds an entry with only the feed fields set; the other fields keep their defaults, so it can
// be compared whole against a changed entry.
AnnounceBlog Blog(FeedSource source, const std::string& feed, std::vector<std::string> hubs = {}) {
    AnnounceBlog blog;
    blog.feedSource = source;
    blog.feed = feed;
    blog.hubs = std::move(hubs);
    blog.self = feed;  // as the feeds of these tests name themselves
    return blog;
}

// Found carries a discovery result and, only when discovery had no error, a fetched feed with its
// hubs. Set carries a URL and a fetched feed only when hubs are given, so an empty hub list stands
// for a URL that could not be read. The other kinds carry nothing but the kind.
FeedChange Feed(FeedChange::Kind kind, const std::string& url = "", std::vector<std::string> hubs = {},
                DiscoveryError error = DiscoveryError::None) {
    FeedChange change;
    change.kind = kind;
    if (kind == FeedChange::Kind::Found) {
        change.finding.discovery.error = error;
        change.finding.discovery.feed = {url, "application/rss+xml"};
        if (error == DiscoveryError::None) {
            FeedFetch read;
            read.feed.hubs = hubs;
            read.feed.self = url;
            change.finding.feed = read;
        }
    } else if (kind == FeedChange::Kind::Set) {
        change.url = url;
        if (!hubs.empty()) {
            FeedFetch read;
            read.feed.hubs = hubs;
            read.feed.self = url;
            change.read = read;
        }
    }
    return change;
}

TEST(BlogSettingsTest, EachFeedChangeLeavesTheEntryAsTheUserMeantIt) {
    using K = FeedChange::Kind;
    // Every case starts from this entry: a feed set by hand with one hub, and self equal to the
    // feed.
    const AnnounceBlog set = Blog(FeedSource::Set, "http://a/mine", {"https://hub/"});
    struct Case {
        const char* name;
        AnnounceBlog before;
        FeedChange change;
        AnnounceBlog after;          // state aside
        const char* tried;           // discovery_tried afterwards, or nullptr
    } cases[] = {
        {"kept", set, Feed(K::Keep), set, "2026-01-01T00:00:00Z"},
        {"found over a set feed", set, Feed(K::Found, "http://a/feed", {"https://h2/"}),
         Blog(FeedSource::Found, "http://a/feed", {"https://h2/"}), "2026-12-12T17:40:00Z"},
        {"nothing found: unknown", set, Feed(K::Found, "", {}, DiscoveryError::NoFeedLink), Blog(FeedSource::Unknown, ""),
         "2026-12-12T17:40:00Z"},
        {"unknown: the next run looks", set, Feed(K::Unknown), Blog(FeedSource::Unknown, ""), nullptr},
        {"set to the same URL keeps its hubs", set, Feed(K::Set, "http://a/mine"), set, "2026-01-01T00:00:00Z"},
        {"set to another URL that was read", set, Feed(K::Set, "http://b/feed", {"https://h3/"}),
         Blog(FeedSource::Set, "http://b/feed", {"https://h3/"}), "2026-01-01T00:00:00Z"},
        {"set to another URL that could not be read", set, Feed(K::Set, "http://b/feed"),
         [] {
             // A Set whose URL could not be read gives no self, while Blog fills self with the
             // feed, so the expected entry clears it.
             AnnounceBlog b = Blog(FeedSource::Set, "http://b/feed");
             b.self.clear();
             return b;
         }(),
         "2026-01-01T00:00:00Z"},
        {"none", set, Feed(K::None), Blog(FeedSource::None, ""), "2026-01-01T00:00:00Z"},
    };
    for (Case& c : cases) {
        AnnounceBlog entry = c.before;
        // The key and state are seeded so each case can check that a feed change leaves the key
        // and the items record alone.
        entry.indexNowKey = "kept-key-1";
        entry.state = {{"discovery_tried", "2026-01-01T00:00:00Z"}, {"items", nlohmann::json::array()}};
        // The brace-empty key and key location leave the key as it was, whereas the empty strings
        // passed further down clear it.
        ApplySettingsChange(entry, SettingsChange{c.change, {}, {}}, kNow);
        EXPECT_EQ(entry.indexNowKey, "kept-key-1") << c.name << ": the key is not touched";
        EXPECT_TRUE(entry.state.contains("items")) << c.name << ": the announcements' record stays";
        // The Keep and Set kinds leave the old stamp; Found writes the time of the change; Unknown
        // drops the stamp so the next run looks again.
        if (c.tried)
            EXPECT_EQ(entry.state.value("discovery_tried", ""), c.tried) << c.name;
        else
            EXPECT_FALSE(entry.state.contains("discovery_tried")) << c.name;
        // State and key are cleared so the whole-entry comparison checks only the feed fields
        // against the expected entry.
        entry.state = nlohmann::json::object();
        entry.indexNowKey.clear();
        EXPECT_EQ(entry, c.after) << c.name;
    }

    AnnounceBlog entry = set;
    // An empty FeedChange leaves the feed alone, so this call changes only the key and its
    // location.
    ApplySettingsChange(entry, SettingsChange{{}, "new-key-123", "http://a/keys/new-key-123.txt"}, kNow);
    EXPECT_EQ(entry.indexNowKey, "new-key-123");
    EXPECT_EQ(entry.indexNowKeyLocation, "http://a/keys/new-key-123.txt");
    ApplySettingsChange(entry, SettingsChange{{}, "", ""}, kNow);
    EXPECT_EQ(entry.indexNowKey, "");
    EXPECT_EQ(entry.indexNowKeyLocation, "") << "back to the default";
    EXPECT_EQ(entry.feed, set.feed);
}

class BlogSettingsFileTest : public test::InWorkDir {};

// Moving a site copies its entry to the new site with feed, hubs, key and state kept, and only
// ForgetSiteEntry removes the old one.
TEST_F(BlogSettingsFileTest, ANewSiteUrlTakesTheEntryAndTheOldOneGoesLast) {
    AnnounceFile announce;
    AnnounceBlog old = Blog(FeedSource::Found, "http://old/feed", {"https://hub/"});
    old.indexNowKey = "kept-key-1";
    old.state = {{"items", {{{"id", "1"}}}}};
    // Seeds the announce file with one entry under the old site.
    ASSERT_TRUE(ChangeAnnounceFile(kAnnounceFileName, announce, [&](AnnounceFile& a) {
        a.SetBlog("http://old/", old);
        return true;
    }));

    SettingsChange change;
    change.keyLocation = "http://new/k/kept-key-1.txt";
    // Only the key location is given, so the moved entry keeps its key but takes the new location;
    // announce holds the result afterwards.
    ASSERT_TRUE(WriteSettingsChange(kAnnounceFileName, "http://old/", "http://new/", change, kNow, announce));
    AnnounceBlog moved = announce.Blog("http://new/");
    EXPECT_EQ(moved.feed, "http://old/feed");
    EXPECT_EQ(moved.hubs, old.hubs);
    EXPECT_EQ(moved.indexNowKey, "kept-key-1");
    EXPECT_EQ(moved.indexNowKeyLocation, "http://new/k/kept-key-1.txt");
    EXPECT_EQ(moved.state, old.state);
    EXPECT_TRUE(announce.HasBlog("http://old/")) << "until the blog file names the new site";

    ASSERT_TRUE(ForgetSiteEntry(kAnnounceFileName, "http://old/"));
    // Read back from disk, which shows the removal was written and not only made in memory.
    ASSERT_TRUE(test::ReadAnnounce(kAnnounceFileName, announce));
    EXPECT_EQ(announce.Sites(), std::vector<std::string>{"http://new/"});

    // Nothing to do writes nothing: no file is made.
    std::filesystem::remove(kAnnounceFileName);
    // The same site with an empty change, empty sites, and forgetting a site with no entry all
    // report success without writing, so no file appears.
    EXPECT_TRUE(WriteSettingsChange(kAnnounceFileName, "http://a/", "http://a/", SettingsChange{}, kNow, announce));
    EXPECT_TRUE(WriteSettingsChange(kAnnounceFileName, "", "", change, kNow, announce)) << "no entry without a site";
    EXPECT_TRUE(ForgetSiteEntry(kAnnounceFileName, "http://a/"));
    EXPECT_FALSE(std::filesystem::exists(kAnnounceFileName));
}

TEST(BlogSettingsTest, ASiteIsInUseWhenAnotherBlogHasIt) {
    BlogList blogs;
    ASSERT_FALSE(blogs.Add("http://a/", "A"));
    ASSERT_FALSE(blogs.Add("http://b/", "B"));
    ASSERT_FALSE(blogs.Add("http://a/", "A2"));
    EXPECT_TRUE(SiteInUse(blogs, "http://a/", 0));
    EXPECT_FALSE(SiteInUse(blogs, "http://b/", 1));
    EXPECT_TRUE(SiteInUse(blogs, "http://b/", 0));
    EXPECT_TRUE(SiteInUse(blogs, "http://b/")) << "with no blog left out";
    // SetUrl takes the Shift_JIS bytes the list stores and, like Add, returns nothing on success.
    ASSERT_FALSE(blogs.SetUrl(2, *Utf8ToCp932("http://日記/")));
    EXPECT_FALSE(SiteInUse(blogs, "http://a/", 0));
    EXPECT_TRUE(SiteInUse(blogs, "http://日記/", 0)) << "compared in UTF-8";
}

}  // namespace
}  // namespace corvalle
