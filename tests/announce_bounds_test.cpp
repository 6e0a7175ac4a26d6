// The bounds of a blog's record in announce.json, so that no feed can grow the file past
// what a run can read again: items' ids and links, items per blog, URLs IndexNow took,
// hubs per feed, the file's size; and how long an item gone from its feed is remembered,
// so that it is announced once, ever.
#include "announce_file.h"
#include "announce_records.h"
#include "announce_state.h"
#include "feed_reader.h"
#include "hub_limit.h"
#include "news.h"
#include "support/announce_read.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace corvalle {
namespace {

using nlohmann::json;

constexpr std::int64_t kNow = 1'800'000'000;  // 2027-01-15T08:00:00Z
const std::string kServer = "http://127.0.0.1:9/RPC2";
// The stored key of kServer, used to mark which items it took.
const TargetKey kTarget = XmlRpcTarget(kServer);

// An item whose link is the site URL plus its id, dated an hour before kNow unless a date is
// given.
FeedItem Item(const std::string& id, std::optional<std::int64_t> date = kNow - 3600) {
    return {id, "https://example.com/" + id, date};
}

// A read of the blog's feed URL that lists the given items.
FeedFetch ReadOf(std::vector<FeedItem> items) {
    FeedFetch read;
    read.finalUrl = "https://example.com/feed";
    read.feed.items = std::move(items);
    return read;
}

std::vector<std::string> Ids(const std::vector<StoredItem>& items) {
    std::vector<std::string> ids;
    for (const StoredItem& item : items) ids.push_back(item.id);
    return ids;
}

// The items pending for the one server, once `entry` has read `read` at `now`.
std::vector<std::string> Pending(const AnnounceBlog& entry, const FeedFetch& read, std::int64_t now) {
    // Uses default settings with kServer as the only target, so the first target entry is that
    // server.
    const BlogNews news = NewsFor(entry, AnnounceSettings{}, "https://example.com/", {kServer}, read, now, 0);
    return news.targets.at(0).pending;
}

// Records that the server took the blog at `now` with the items of `read`.
void Took(AnnounceBlog& entry, const FeedFetch& read, std::int64_t now) {
    // The update carries the read, with kServer as the target that took it; ApplyUpdate folds it
    // into the entry's state.
    AnnounceUpdate update;
    update.now = now;
    update.feedRead = read;
    update.took = {kTarget};
    ApplyUpdate(entry, update);
}

AnnounceBlog WithFeed() {
    // A blog with its feed URL set and no state yet.
    AnnounceBlog entry;
    entry.feed = "https://example.com/feed";
    entry.feedSource = FeedSource::Set;
    return entry;
}

TEST(AnnounceBounds, AnIdOrLinkOfMoreThan2048BytesIsNeitherStoredNorAnnounced) {
    // at holds exactly kMaxItemTextBytes bytes and past holds one more, so both sides of the bound
    // are tested.
    const std::string at(kMaxItemTextBytes, 'a'), past(kMaxItemTextBytes + 1, 'b');
    struct Case {
        const char* name;
        FeedItem item;
        bool kept;
    } cases[] = {
        {"an id of 2,048 bytes", {at, "https://example.com/1", kNow - 60}, true},
        {"an id of 2,049 bytes", {past, "https://example.com/1", kNow - 60}, false},
        {"a link of 2,048 bytes", {"id-1", "https://example.com/" + at.substr(20), kNow - 60}, true},
        {"a link of 2,049 bytes", {"id-1", "https://example.com/" + past.substr(20), kNow - 60}, false},
        {"no id and a link of 2,049 bytes", {"", "https://example.com/" + past.substr(20), kNow - 60}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "plain" is within the bounds, so a kept case has 2 pending items and a dropped case has
        // 1.
        const FeedFetch read = ReadOf({c.item, Item("plain")});
        AnnounceBlog entry = WithFeed();
        const std::vector<std::string> pending = Pending(entry, read, kNow);
        EXPECT_EQ(pending.size(), c.kept ? 2u : 1u);

        Took(entry, read, kNow);
        const AnnounceState state = AnnounceState::From(entry.state);
        EXPECT_EQ(state.items.size(), c.kept ? 2u : 1u);
        // MergeItems against an empty store reports the dropped count that FeedNotes turns into
        // its note.
        const MergedItems merged = MergeItems({}, read.feed.items, kNow);
        EXPECT_EQ(merged.tooLong, c.kept ? 0u : 1u);
        const std::vector<std::string> notes = FeedNotes(merged, 0);
        if (c.kept) {
            EXPECT_TRUE(notes.empty());
        } else {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_NE(notes[0].find("1 entry of its feed has an id or link longer than 2048 bytes"), std::string::npos)
                << notes[0];
        }
    }
}

TEST(AnnounceBounds, ABlogKeepsTheNewestThousandItemsOfARead) {
    struct Case {
        std::size_t count;
        bool dated;
        std::size_t leftOut;
    } cases[] = {{1000, true, 0}, {1001, true, 1}, {50'000, true, 49'000}, {1001, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.dated ? " dated" : " undated"));
        // Dated: oldest first in the feed, so the newest are at its end. Undated: the
        // feed's order is all there is, and its first are taken as the newest.
        std::vector<FeedItem> items;
        for (std::size_t i = 0; i < c.count; ++i)
            items.push_back(Item("p" + std::to_string(i),
                                 c.dated ? std::optional<std::int64_t>(kNow - static_cast<std::int64_t>(c.count - i))
                                         : std::nullopt));
        const MergedItems merged = MergeItems({}, items, kNow);
        ASSERT_EQ(merged.items.size(), kMaxKeptItems);
        EXPECT_EQ(merged.leftOut, c.leftOut);
        // Example: 1001 dated items keep p1 to p1000, while 1001 undated items keep p0 to p999.
        const std::size_t first = c.dated ? c.count - kMaxKeptItems : 0;
        EXPECT_EQ(merged.items.front().id, "p" + std::to_string(first));
        EXPECT_EQ(merged.items.back().id, "p" + std::to_string(first + kMaxKeptItems - 1));
        const std::vector<std::string> notes = FeedNotes(merged, 0);
        if (c.leftOut == 0) {
            EXPECT_TRUE(notes.empty());
        } else {
            ASSERT_EQ(notes.size(), 1u);
            // The note says "entry" for one and "entries" otherwise.
            EXPECT_NE(notes[0].find(std::to_string(c.leftOut) + (c.leftOut == 1 ? " entry left out" : " entries left out")),
                      std::string::npos)
                << notes[0];
        }
        // What is announced is what is kept.
        EXPECT_EQ(Pending(WithFeed(), ReadOf(items), kNow).size(), kMaxKeptItems);
    }
}

TEST(AnnounceBounds, WhenABlogIsFullTheItemsGoneLongestGoFirst) {
    // 998 items in the feed, two gone from it (one a day ago, one an hour ago), all taken.
    AnnounceBlog entry = WithFeed();
    std::vector<FeedItem> listed;
    for (int i = 0; i < 998; ++i) listed.push_back(Item("p" + std::to_string(i)));
    std::vector<FeedItem> before = listed;
    before.push_back(Item("gone-long-ago"));
    // Each pair of Took calls lists an item and then a read without it: gone-long-ago goes missing
    // a day before kNow, gone-lately an hour before.
    Took(entry, ReadOf(before), kNow - 86'400);
    Took(entry, ReadOf(listed), kNow - 86'400);
    before = listed;
    before.push_back(Item("gone-lately"));
    Took(entry, ReadOf(before), kNow - 7200);
    Took(entry, ReadOf(listed), kNow - 3600);
    // The 998 listed items plus the two gone ones fill the blog exactly.
    ASSERT_EQ(AnnounceState::From(entry.state).items.size(), 1000u);

    // One new item: 1,001 would be kept, so the one gone longest is forgotten.
    listed.insert(listed.begin(), Item("new"));
    // With "new" added there would be 1001 items, so one has to go.
    Took(entry, ReadOf(listed), kNow);
    const std::vector<std::string> ids = Ids(AnnounceState::From(entry.state).items);
    ASSERT_EQ(ids.size(), kMaxKeptItems);
    EXPECT_EQ(ids.front(), "new");
    // gone-lately is kept, in last place, while gone-long-ago, absent longer, is dropped.
    EXPECT_EQ(ids.back(), "gone-lately");
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "gone-long-ago"), 0);
}

TEST(AnnounceBounds, AnItemThatComesBackWithinThirtyDaysIsNotNewsAgain) {
    struct Case {
        const char* name;
        std::int64_t away;  // from the read that missed it to the one that lists it again
        bool newsAgain;
    } cases[] = {
        {"a stale copy a quarter of an hour later", 900, false},
        {"30 days less a second", kForgetGoneItemSeconds - 1, false},
        {"30 days", kForgetGoneItemSeconds, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnounceBlog entry = WithFeed();
        // fresh lists p2 and p1; stale lacks p2, as an outdated copy of the feed would.
        const FeedFetch fresh = ReadOf({Item("p2"), Item("p1")}), stale = ReadOf({Item("p1")});
        Took(entry, fresh, kNow);
        // Items already taken are not pending again.
        EXPECT_TRUE(Pending(entry, stale, kNow).empty());
        Took(entry, stale, kNow);  // p2 is gone from this read
        const AnnounceState gone = AnnounceState::From(entry.state);
        ASSERT_EQ(Ids(gone.items), (std::vector<std::string>{"p1", "p2"}));
        // absentSince records the time of the read that missed the item.
        EXPECT_EQ(gone.items[1].absentSince, kNow);
        EXPECT_EQ(entry.state["items"][1]["taken"].count(kTarget.Stored()), 1u) << "who took it is kept";

        const std::int64_t back = kNow + c.away;
        EXPECT_EQ(Pending(entry, fresh, back), c.newsAgain ? std::vector<std::string>{"p2"} : std::vector<std::string>{});
        Took(entry, fresh, back);
        // Listing the item again clears absentSince.
        EXPECT_FALSE(AnnounceState::From(entry.state).items[0].absentSince) << "it is in the feed again";
    }
}

TEST(AnnounceBounds, AnItemGoneFromTheFeedIsNeverNews) {
    // A target added after the item left (a new server) does not hear of it.
    AnnounceBlog entry = WithFeed();
    // The first read takes p2 and p1; the second drops p2.
    Took(entry, ReadOf({Item("p2"), Item("p1")}), kNow);
    Took(entry, ReadOf({Item("p1")}), kNow);
    const BlogNews news =
        NewsFor(entry, AnnounceSettings{}, "https://example.com/", {kServer, "http://127.0.0.1:9/other"}, std::nullopt, kNow, 0);
    ASSERT_EQ(news.targets.size(), 2u);
    EXPECT_TRUE(news.targets[0].pending.empty());
    // The second target never took anything, so it gets p1, which is still in the feed, but not
    // p2.
    EXPECT_EQ(news.targets[1].pending, std::vector<std::string>{"p1"});
}

TEST(AnnounceBounds, IndexNowsRecordKeepsTheLatestThousandUrls) {
    // Tests exactly at the bound and one past it.
    for (const std::size_t count : {kMaxSubmittedUrls, kMaxSubmittedUrls + 1}) {
        SCOPED_TRACE(count);
        AnnounceBlog entry = WithFeed();
        AnnounceUpdate update;
        update.now = kNow;
        for (std::size_t i = 0; i < count; ++i) update.submitted.push_back("https://example.com/" + std::to_string(i));
        ApplyUpdate(entry, update);
        const AnnounceState state = AnnounceState::From(entry.state);
        ASSERT_EQ(state.submitted.size(), kMaxSubmittedUrls);
        // The oldest URLs go first: with 1001 URLs, "/0" is gone and the record runs from "/1" to
        // "/1000".
        EXPECT_EQ(state.submitted.front(), "https://example.com/" + std::to_string(count - kMaxSubmittedUrls));
        EXPECT_EQ(state.submitted.back(), "https://example.com/" + std::to_string(count - 1));
    }
}

TEST(AnnounceBounds, AFeedsHubsAreTheFirstSixteenHttpOnes) {
    // An RSS feed whose channel declares each hub as an atom:link with rel="hub".
    auto feedWith = [](const std::vector<std::string>& hubs) {
        std::string xml = "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\"><channel>";
        for (const std::string& hub : hubs) xml += "<atom:link rel=\"hub\" href=\"" + hub + "\"/>";
        return xml + "<item><guid>p1</guid></item></channel></rss>";
    };
    auto http = [](std::size_t n) {
        std::vector<std::string> hubs;
        for (std::size_t i = 0; i < n; ++i) hubs.push_back("http://hub.example/" + std::to_string(i));
        return hubs;
    };
    struct Case {
        const char* name;
        std::vector<std::string> hubs;
        std::size_t used, ignored;
    } cases[] = {
        {"16 hubs", http(16), 16, 0},
        {"17 hubs", http(17), 16, 1},
        {"ftp, mailto and an upper-case HTTPS", {"ftp://hub.example/", "mailto:hub@example.com", "HTTPS://hub.example/x"}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FeedRead read = ReadFeed(feedWith(c.hubs), "https://example.com/feed");
        ASSERT_TRUE(read) << read.message;
        EXPECT_EQ(read.feed.hubs.size(), c.used);
        EXPECT_EQ(read.feed.ignoredHubs, c.ignored);
        for (const std::string& hub : read.feed.hubs) EXPECT_TRUE(IsUsableHub(hub)) << hub;
        // Link headers' hubs come first and are held to the same bound.
        std::vector<std::string> merged = c.hubs;
        merged.insert(merged.begin(), "https://header.example/hub");
        // KeepUsableHubs trims merged in place and returns how many it removed: with 17 hubs plus
        // the header one, 18 - 16 = 2, and in the third case 4 - 2 = 2.
        EXPECT_EQ(KeepUsableHubs(merged), c.hubs.size() + 1 - std::min<std::size_t>(kMaxHubs, c.used + 1));
        // The header hub, first in the list, stays first.
        EXPECT_EQ(merged.front(), "https://header.example/hub");
    }
}

class AnnounceSaveTest : public test::InWorkDir {};

// A document of exactly `bytes` as saved: one blog whose state pads it.
void Pad(AnnounceFile& f, std::size_t bytes) {
    AnnounceBlog blog = f.Blog("https://big.example/");
    blog.state["pad"] = "";
    f.SetBlog("https://big.example/", blog);
    // The size is measured with an empty pad, then the pad is filled with bytes - base 'x'
    // characters. bytes must be at least base, and each 'x' adds one byte to the text.
    const std::size_t base = f.Text().size();
    blog.state["pad"] = std::string(bytes - base, 'x');
    f.SetBlog("https://big.example/", blog);
}

TEST_F(AnnounceSaveTest, ASaveLargerThan64MiBIsNotWrittenAndNamesTheBlog) {
    AnnounceFile announce;
    // A small blog is saved first, so the test can check that the too-large error names only the
    // big one.
    ASSERT_TRUE(ChangeAnnounceFile(kAnnounceFileName, announce, [](AnnounceFile& f) {
        AnnounceBlog small = WithFeed();
        small.feed = "https://small.example/feed";
        f.SetBlog("https://small.example/", small);
        return true;
    }));
    ASSERT_TRUE(ChangeAnnounceFile(kAnnounceFileName, announce, [](AnnounceFile& f) {
        Pad(f, kMaxAnnounceFileBytes);
        return true;
    })) << "64 MiB exactly is written";
    // A file of exactly kMaxAnnounceFileBytes is written in full.
    ASSERT_EQ(std::filesystem::file_size(kAnnounceFileName), kMaxAnnounceFileBytes);
    ASSERT_TRUE(test::ReadAnnounce(kAnnounceFileName, announce)) << "and read again";

    const std::string before = test::ReadFile(kAnnounceFileName);
    auto written = ChangeAnnounceFile(kAnnounceFileName, announce, [](AnnounceFile& f) {
        Pad(f, kMaxAnnounceFileBytes + 1);
        return true;
    });
    ASSERT_FALSE(written) << "one byte more is not";
    const AnnounceProblem& problem = written.error();
    // One byte over is refused as TooLarge, at a save step.
    EXPECT_EQ(problem.code, AnnounceFileError::TooLarge);
    EXPECT_NE(problem.message.find("https://big.example/"), std::string::npos) << problem.message;
    EXPECT_EQ(problem.message.find("https://small.example/"), std::string::npos) << problem.message;
    EXPECT_EQ(problem.failure.problem, FileProblem::TooLarge);
    EXPECT_TRUE(IsSaveStep(problem.failure.step));
    // The detail names only the URL of the largest blog.
    EXPECT_EQ(problem.failure.detail, "https://big.example/") << "the window names the largest blog too";
    // The file on disk is unchanged after the refused save.
    EXPECT_TRUE(test::ReadFile(kAnnounceFileName) == before) << "the old file stays";
    EXPECT_EQ(announce.Blog("https://small.example/").feed, "https://small.example/feed") << "what is on disk";
}

TEST_F(AnnounceSaveTest, ARunsRecordsMergeIntoTheFileAsItIsAtTheSave) {
    const std::string site = "https://example.com/";
    AnnounceFile announce;
    ASSERT_TRUE(ChangeAnnounceFile(kAnnounceFileName, announce, [&](AnnounceFile& f) {
        f.SetBlog(site, WithFeed());
        f.SetBlog("https://moved.example/", WithFeed());
        return true;
    }));
    // The run reads both feeds and records its sends for later.
    AnnounceRecords records;
    // Both blogs get a read listing p1 with kServer taking it, held in records until Write.
    for (const std::string& s : {site, std::string("https://moved.example/")}) {
        AnnounceUpdate update;
        update.now = kNow;
        update.feedRead = ReadOf({Item("p1")});
        update.took = {kTarget};
        records.AddUpdate(s, "https://example.com/feed", update);
    }
    // Meanwhile another program changes a setting, a key, and one blog's feed.
    ASSERT_TRUE(ChangeAnnounceFile(kAnnounceFileName, announce, [&](AnnounceFile& f) {
        f.SetSetting(kMinIntervalKey, 7);
        AnnounceBlog blog = f.Blog(site);
        blog.indexNowKey = "a-key-set-meanwhile";
        f.SetBlog(site, blog);
        AnnounceBlog moved = f.Blog("https://moved.example/");
        moved.feed = "https://moved.example/new-feed";
        f.SetBlog("https://moved.example/", moved);
        return true;
    }));
    // Write merges the records into the file as it now is, keeping the changes made in the
    // meantime.
    ASSERT_TRUE(records.Write(kAnnounceFileName));
    ASSERT_TRUE(test::ReadAnnounce(kAnnounceFileName, announce));
    EXPECT_EQ(announce.Settings().minIntervalMinutes, 7);
    const AnnounceBlog blog = announce.Blog(site);
    EXPECT_EQ(blog.indexNowKey, "a-key-set-meanwhile");
    EXPECT_EQ(Ids(AnnounceState::From(blog.state).items), std::vector<std::string>{"p1"}) << "the run's own record";
    const AnnounceBlog moved = announce.Blog("https://moved.example/");
    EXPECT_EQ(moved.feed, "https://moved.example/new-feed");
    const AnnounceState movedState = AnnounceState::From(moved.state);
    // The moved blog's feed changed, so the items read from the old feed are not stored for it,
    // while the server's success in lastOk still is.
    EXPECT_TRUE(movedState.items.empty()) << "the old feed's read is not the new feed's";
    EXPECT_EQ(movedState.lastOk.count(kTarget.Stored()), 1u) << "but the server did take the blog";
}

}  // namespace
}  // namespace corvalle
