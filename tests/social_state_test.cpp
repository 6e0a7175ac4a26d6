// What announce.json keeps for the accounts blogs post to: the baseline taken when an
// account is attached, the items each account posted, the pages that answered and the
// items given up, and a network's wait; and what a news run makes of them.
#include "announce_file.h"
#include "news.h"
#include "post_accounts.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

// The fixed clock every test runs on, in seconds; a day is 86400, so kNow + 86400 dates an item a
// day after it.
constexpr std::int64_t kNow = 1'800'000'000;

// Items are kept in the order given, and the stored state keeps that order, as items[0..2] in the
// third test show.
FeedFetch Read(std::vector<FeedItem> items) {
    FeedFetch read;
    read.finalUrl = "https://blog.example/feed";
    read.feed.items = std::move(items);
    return read;
}

// Both URL fields are the blog address plus `name`; the date defaults to an hour before kNow, so
// an item is past unless given a later date.
FeedItem Item(const std::string& name, std::optional<std::int64_t> date = kNow - 3600) {
    return {"https://blog.example/" + name, "https://blog.example/" + name, date};
}

AnnounceBlog WithFeed() {
    AnnounceBlog entry;
    entry.feed = "https://blog.example/feed";
    entry.feedSource = FeedSource::Set;
    return entry;
}

const SocialAccount kMasto{"masto", AccountKind::Mastodon, "https://m.example", "", ""};
const SocialAccount kSky{"sky", AccountKind::Bluesky, "", "alice.example", "https://pds.example"};

// Runs NewsFor with both accounts known and returns the links pending for `account`'s target, or
// nothing when that target is not due; a missing target fails the test.
std::vector<std::string> PendingFor(const AnnounceBlog& entry, const SocialAccount& account,
                                    const std::optional<FeedFetch>& read, std::int64_t now = kNow) {
    const BlogNews news = NewsFor(entry, {}, "https://blog.example/", {}, read, now, 0, {kMasto, kSky});
    for (const TargetNews& t : news.targets)
        if (t.target == AccountTarget(account)) return t.due() ? t.pending : std::vector<std::string>{};
    ADD_FAILURE() << "no target for " << account.name;
    return {};
}

// The first attach takes "old" and the future "scheduled" item as kMasto's baseline; kSky,
// attached afterwards with no read, is expected to see the same news.
TEST(SocialStateTest, AnAttachedAccountTakesTheFeedAsItStandsAsItsBaseline) {
    AnnounceBlog entry = WithFeed();
    const FeedFetch attachRead = Read({Item("old"), Item("scheduled", kNow + 86400)});
    AttachAccounts(entry, {kMasto}, &attachRead, kNow);
    EXPECT_EQ(entry.postTo, std::vector<std::string>{"masto"});
    // Attaching again (with another account) keeps the first one's record as it is.
    AttachAccounts(entry, {kMasto, kSky}, nullptr, kNow + 10);

    // At kNow the scheduled item is still a day ahead, so only "new" is pending; at kNow + 2 days
    // its date has passed and it joins "new".
    const FeedFetch later = Read({Item("new"), Item("old"), Item("scheduled", kNow + 86400)});
    EXPECT_EQ(PendingFor(entry, kMasto, later), std::vector<std::string>{"https://blog.example/new"});
    EXPECT_EQ(PendingFor(entry, kSky, later), std::vector<std::string>{"https://blog.example/new"});
    // The post scheduled at attach time is news when its time comes.
    EXPECT_EQ(PendingFor(entry, kMasto, later, kNow + 2 * 86400),
              (std::vector<std::string>{"https://blog.example/new", "https://blog.example/scheduled"}));
}

TEST(SocialStateTest, AnAccountAttachedBeforeAnyReadTakesTheFirstReadAsItsBaseline) {
    AnnounceBlog entry = WithFeed();
    AttachAccounts(entry, {kSky}, nullptr, kNow);
    // Attached with no read, the account is listed under its target key until a read gives it a
    // baseline.
    EXPECT_EQ(AnnounceState::From(entry.state).baselinePending, std::vector<std::string>{"bluesky sky"});
    const FeedFetch first = Read({Item("a"), Item("b")});
    EXPECT_TRUE(PendingFor(entry, kSky, first).empty()) << "the first read is no news to it";

    // Applying that first read clears baselinePending and marks every stored item taken by
    // "bluesky sky", so of a later read only "c" is pending.
    AnnounceUpdate update;
    update.now = kNow;
    update.feedRead = first;
    ApplyUpdate(entry, update);
    const AnnounceState state = AnnounceState::From(entry.state);
    EXPECT_TRUE(state.baselinePending.empty());
    for (const StoredItem& item : state.items) EXPECT_TRUE(item.taken.count("bluesky sky")) << item.id;
    EXPECT_EQ(PendingFor(entry, kSky, Read({Item("c"), Item("a"), Item("b")})),
              std::vector<std::string>{"https://blog.example/c"});
}

TEST(SocialStateTest, AnAccountTakesOnlyWhatItPostedAndWaitsWhenAsked) {
    AnnounceBlog entry = WithFeed();
    AttachAccounts(entry, {kMasto}, nullptr, kNow - 100);
    AnnounceUpdate read;
    read.now = kNow - 100;
    read.feedRead = Read({});
    ApplyUpdate(entry, read);  // an empty feed: the baseline is nothing

    // kMasto was taken, posted only "posted", saw it answer, gave up "dead" and was told to wait
    // until kNow + 300.
    AnnounceUpdate update;
    update.now = kNow;
    update.feedRead = Read({Item("posted"), Item("waiting"), Item("dead")});
    update.took = {AccountTarget(kMasto)};
    update.posted = {{"mastodon masto", "https://blog.example/posted"}};
    update.live = {"https://blog.example/posted"};
    update.givenUp = {"https://blog.example/dead"};
    update.waits = {{"mastodon masto", kNow + 300}};
    ApplyUpdate(entry, update);

    const AnnounceState state = AnnounceState::From(entry.state);
    // Stored in feed order: [0] posted, [1] waiting, [2] dead; live, seen and givenUp all take the
    // update's now.
    ASSERT_EQ(state.items.size(), 3u);
    EXPECT_TRUE(state.items[0].taken.count("mastodon masto"));
    EXPECT_FALSE(state.items[1].taken.count("mastodon masto")) << "an account takes only the items it posted";
    EXPECT_EQ(state.items[0].live, kNow);
    EXPECT_EQ(state.items[0].seen, kNow);
    EXPECT_EQ(state.items[2].givenUp, kNow);
    EXPECT_EQ(state.waits.at("mastodon masto"), kNow + 300);
    // Kept in the file as it was written.
    AnnounceState again = AnnounceState::From(entry.state);
    // Reading the state and writing it back must give the same JSON.
    nlohmann::json written;
    again.Into(written);
    EXPECT_EQ(written, entry.state);

    // At kNow the wait still holds; one second after it ends, "posted" is taken and "dead" given
    // up, leaving only "waiting".
    EXPECT_TRUE(PendingFor(entry, kMasto, std::nullopt).empty()) << "the instance asked it to wait";
    EXPECT_EQ(PendingFor(entry, kMasto, std::nullopt, kNow + 301), std::vector<std::string>{"https://blog.example/waiting"})
        << "neither the posted item nor the given-up one is news";
    // A wait stored more than a day ahead comes from a clock set back: it is over.
    AnnounceUpdate farWait;
    // Three days ahead is past the one-day limit, so the wait counts as over and "waiting" is
    // pending at once.
    farWait.now = kNow;
    farWait.waits = {{"mastodon masto", kNow + 3 * 86400}};
    ApplyUpdate(entry, farWait);
    EXPECT_EQ(PendingFor(entry, kMasto, std::nullopt), std::vector<std::string>{"https://blog.example/waiting"});
}

TEST(SocialStateTest, TheBlogsAccountsAndTemplateAreKeptAndCheckedInAnnounceJson) {
    // The key "mine" is there to show that keys the code does not use survive a rewrite.
    auto read = AnnounceFile::ReadText(R"({"blogs": {"https://blog.example/": {"post_to": ["masto", "sky"],
        "post_template": "{title} {link}", "mine": 1}}, "accounts": {"masto": {"kind": "mastodon",
        "instance": "https://m.example"}}})", "announce.json");
    ASSERT_TRUE(read) << read.error().message;
    AnnounceFile& file = *read;
    AnnounceBlog blog = file.Blog("https://blog.example/");
    EXPECT_EQ(blog.postTo, (std::vector<std::string>{"masto", "sky"}));
    EXPECT_EQ(blog.postTemplate, "{title} {link}");
    // Only the accounts the file sets up are posted to.
    const std::vector<SocialAccount> accounts = PostAccounts(file, blog);
    // "sky" is in post_to but has no entry under "accounts", so only "masto" comes back.
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].name, "masto");

    // Emptying both fields removes their keys instead of writing empty values, leaving just
    // "mine".
    blog.postTo.clear();
    blog.postTemplate.clear();
    file.SetBlog("https://blog.example/", blog);
    EXPECT_EQ(file.document()["blogs"]["https://blog.example/"], nlohmann::json({{"mine", 1}}));

    // A post_to that is not an array, one holding a non-string, and a non-string template each
    // make the whole file Broken.
    for (const char* broken : {R"({"blogs": {"https://b/": {"post_to": "masto"}}})",
                               R"({"blogs": {"https://b/": {"post_to": [1]}}})",
                               R"({"blogs": {"https://b/": {"post_template": 5}}})"}) {
        auto bad = AnnounceFile::ReadText(broken, "announce.json");
        ASSERT_FALSE(bad) << broken;
        EXPECT_EQ(bad.error().code, AnnounceFileError::Broken);
    }
    // Repeated names are dropped and first order kept; "none" yields no names.
    EXPECT_EQ(AccountNames("a,b,a"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(AccountNames("none").empty());
}

}  // namespace
}  // namespace corvalle
