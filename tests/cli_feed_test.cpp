// The commands that find, show and set a blog's feed and announce.json, run as a user
// runs them, against blog sites and feeds served on 127.0.0.1.
#include "announce_file.h"
#include "blog_file.h"
#include "blog_list.h"
#include "support/announce_read.h"
#include "support/cli.h"
#include "support/loopback_server.h"
#include "support/refused_port.h"
#include "support/run_process.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>

namespace corvalle {
namespace {

using json = nlohmann::json;
using test::Lines;
using test::LoopbackServer;
using test::ReadFile;
using test::WriteFile;

// Builds a whole raw HTTP/1.1 reply for the loopback servers. Content-Length counts bytes, not
// characters, so the UTF-8 title in Page is counted at its encoded size. Each header passed in
// must already end in \r\n, because the Content-Length line is joined straight after it.
// "Connection: close" ends the exchange after one reply.
std::string Answer(int status, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\n" + headers + "Content-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Gives an HTML page whose head names one RSS feed through a link rel="alternate" element.
// feedHref is inserted unchanged, so the caller decides its form. A relative "feed.xml" on a page
// at /blog/ should resolve to /blog/feed.xml. An absolute-path "/atom" on a page at / should
// resolve to /atom.
std::string Page(const std::string& feedHref) {
    return Answer(200, "Content-Type: text/html; charset=utf-8\r\n",
                  "<!DOCTYPE html><html><head><title>日記</title>"
                  "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"" + feedHref +
                      "\"></head><body>hi</body></html>");
}

// Three items, each exercising a separate rule. The first has a guid marked isPermaLink="false"
// and a +0900 pubDate. The second has only a relative link and a dc:date. The third has a guid but
// no date. The channel names its own address with rel="self" and one hub. Several tests below
// count these three entries.
const std::string kFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:atom="http://www.w3.org/2005/Atom" xmlns:dc="http://purl.org/dc/elements/1.1/"><channel>
<title>日記</title><atom:link rel="self" href="https://blog.example/feed/"/>
<atom:link rel="hub" href="https://hub.example/"/>
<item><title>新しい</title><link>https://blog.example/2026/12/new</link><guid isPermaLink="false">post-2</guid>
  <pubDate>Sat, 12 Dec 2026 17:40:00 +0900</pubDate></item>
<item><title>old</title><link>/old</link><dc:date>2026-12-01</dc:date></item>
<item><title>undated</title><guid>https://blog.example/undated</guid></item>
</channel></rss>)";

// extraHeaders must end in \r\n. The header goes after Content-Type, for example the Link hub
// header used by the feed test.
std::string FeedAnswer(const std::string& extraHeaders = "") {
    return Answer(200, "Content-Type: application/rss+xml\r\n" + extraHeaders, kFeed);
}

class CliFeedTest : public test::InWorkDir {
protected:
    test::ProcessResult Cli(const std::vector<std::string>& args) { return test::RunCli(args); }

    // Stores the URLs in order, every one titled "B". The test requires Add to return false for
    // each URL. An ASSERT failing here only leaves this helper, so the test that called it keeps
    // running.
    void WriteBlogs(const std::vector<std::string>& urls) {
        BlogList blogs;
        for (const std::string& url : urls) ASSERT_FALSE(blogs.Add(url, "B"));
        ASSERT_TRUE(blogs.Save(kBlogFileName));
    }
    // Reads announce.json afresh on every call, so each check sees what the last CLI run stored.
    // If the read fails, the failure is recorded without stopping the test, and the entry comes
    // from an empty AnnounceFile. gtest builds the streamed message only on failure, so error() is
    // reached only when there is an error to read.
    AnnounceBlog Entry(const std::string& site) {
        auto announce = AnnounceFile::Read(kAnnounceFileName);
        EXPECT_TRUE(announce) << announce.error().message;
        return announce.value_or(AnnounceFile{}).Blog(site);
    }
    // An http URL nothing listens on, for the whole test.
    std::string Unreachable() const { return refused_.url("/"); }
    // Kept for the fixture's lifetime, so the URL from Unreachable stays unanswered for every
    // command in the test.
    test::RefusedPort refused_;
};

TEST_F(CliFeedTest, HelpExplainsTheNewCommands) {
    auto help = Cli({"--help"});
    for (const char* command : {"blogs show", "blogs set", "blogs discover", "feed N|URL", "config"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    // The first inner list names its type so the brace list can be deduced. Each args is a copy
    // taken from it.
    for (std::vector<std::string> args : {std::vector<std::string>{"feed", "--help"},
                                          {"blogs", "show", "--help"},
                                          {"blogs", "set", "--help"},
                                          {"blogs", "discover", "-h"}}) {
        auto r = Cli(args);
        EXPECT_EQ(r.status, 0) << args[1];
        // rfind(prefix, 0) == 0 is a starts-with test. Each usage text must begin with the
        // top-level command, args[0], while args[1] names the case in the failure message.
        EXPECT_EQ(r.out.rfind("Usage: corvalle-cli " + args[0], 0), 0u) << args[1];
    }
}

TEST_F(CliFeedTest, AddingABlogFindsItsFeedAndFeedShowsWhatIsInIt) {
    LoopbackServer site;
    // The order of the queue matters: adding the blog fetches the page first, then the feed the
    // page names. Both queued answers are used up by the add.
    site.QueueResponse(Page("feed.xml"));
    site.QueueResponse(FeedAnswer());
    const std::string url = site.url("/blog/");
    auto add = Cli({"blogs", "add", url, "日記"});
    ASSERT_EQ(add.status, 0) << add.err;
    // The page's relative href "feed.xml", read against /blog/, gives the printed feed
    // /blog/feed.xml.
    EXPECT_EQ(add.out, "feed\t" + site.url("/blog/feed.xml") + "\n");
    EXPECT_EQ(add.err, "");

    // Expects one field per line as name, tab, value, in a fixed order. Fields with no value still
    // print with an empty value. self and hub come from the feed read during the add.
    auto show = Cli({"blogs", "show", "0"});
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out, "site\t" + url + "\ntitle\t日記\nfeed\t" + site.url("/blog/feed.xml") +
                            "\nfeed_source\tfound\nself\thttps://blog.example/feed/\nhub\thttps://hub.example/\n"
                            "indexnow_key\t\nindexnow_key_location\t\n");
    EXPECT_EQ(Cli({"blogs", "show", url}).out, show.out) << "by its site URL too";

    // Any hub named in a Link header is listed before the feed's own hub, as the expected output
    // below shows.
    site.Respond(FeedAnswer("Link: <https://header-hub.example/>; rel=\"hub\"\r\n"));
    auto feed = Cli({"feed", "0"});
    ASSERT_EQ(feed.status, 0) << feed.err;
    // Each item line holds the date in UTC, then the id, then the link. 17:40 at +0900 gives
    // 08:40Z. A bare dc:date gives midnight UTC. With no guid, the relative link /old, resolved
    // against the feed's host, is used as both id and link. An undated item leaves its date column
    // empty.
    EXPECT_EQ(feed.out, "feed\t" + site.url("/blog/feed.xml") +
                            "\nself\thttps://blog.example/feed/\n"
                            "hub\thttps://header-hub.example/\nhub\thttps://hub.example/\n"
                            "item\t2026-12-12T08:40:00Z\tpost-2\thttps://blog.example/2026/12/new\n"
                            "item\t2026-12-01T00:00:00Z\t" + site.url("/old") + "\t" + site.url("/old") + "\n"
                            "item\t\thttps://blog.example/undated\thttps://blog.example/undated\n");

    // Names the feed by URL rather than by blog index. The JSON is compared after parsing, so key
    // order and spacing do not matter. Only the single-line shape is checked, just below.
    auto asJson = Cli({"feed", site.url("/blog/feed.xml"), "--json"});
    ASSERT_EQ(asJson.status, 0) << asJson.err;
    EXPECT_EQ(json::parse(asJson.out), json::parse(R"({"feed": ")" + site.url("/blog/feed.xml") + R"(",
        "self": "https://blog.example/feed/", "hubs": ["https://header-hub.example/", "https://hub.example/"],
        "items": [{"id": "post-2", "link": "https://blog.example/2026/12/new", "date": "2026-12-12T08:40:00Z"},
                  {"id": ")" + site.url("/old") + R"(", "link": ")" + site.url("/old") + R"(", "date": "2026-12-01T00:00:00Z"},
                  {"id": "https://blog.example/undated", "link": "https://blog.example/undated", "date": ""}]})"));
    EXPECT_EQ(std::count(asJson.out.begin(), asJson.out.end(), '\n'), 1) << "one object on one line";
}

TEST_F(CliFeedTest, AddTakesOnlyHttpSiteUrlsAndWarnsInsteadOfFailing) {
    // Four ways of not being an absolute http(s) URL: no scheme, two other schemes, and a single
    // slash after "http:". Each must exit 2, the usage status.
    for (const char* bad : {"example.com/blog/", "ftp://example.com/", "feed://example.com/", "http:/example.com/"}) {
        auto r = Cli({"blogs", "add", bad, "t"});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.err.rfind("corvalle-cli: blogs add: the site URL must be an absolute http or https URL", 0), 0u)
            << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(kBlogFileName)) << "nothing was stored";

    // An empty site URL is allowed: the blog is stored without a feed lookup, and no announce.json
    // is created.
    auto empty = Cli({"blogs", "add", "", "no site"});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out + empty.err, "") << "an empty URL is stored as ever, with no feed to look for";
    EXPECT_FALSE(std::filesystem::exists(kAnnounceFileName));

    const std::string gone = Unreachable();
    auto unreachable = Cli({"blogs", "add", gone, "gone"});
    EXPECT_EQ(unreachable.status, 0) << "the blog is added all the same";
    EXPECT_EQ(unreachable.out, "");
    EXPECT_EQ(unreachable.err.rfind("corvalle-cli: warning: no feed found for " + gone + ": ", 0), 0u)
        << unreachable.err;
    // Two blogs by now: the empty-URL one and the unreachable one. The rejected URLs added none.
    EXPECT_EQ(Lines(Cli({"blogs"}).out).size(), 2u);
    AnnounceBlog entry = Entry(gone);
    EXPECT_EQ(entry.feedSource, FeedSource::Unknown);
    EXPECT_TRUE(entry.state.contains("discovery_tried")) << "a run waits a day before it looks again";

    LoopbackServer site;
    // A page with no feed link. The add should warn with the reason that discovery gives.
    site.Respond(Answer(200, "Content-Type: text/html\r\n", "<html><head><title>none</title></head></html>"));
    auto twice = Cli({"blogs", "add", site.url("/"), "first"});
    EXPECT_EQ(twice.err, test::CliError("warning: no feed found for " + site.url("/") +
                                        ": the page names no RSS or Atom feed"));
    // A duplicate site URL is only warned about. The listing of 4 below counts "", gone, and this
    // site twice.
    auto again = Cli({"blogs", "add", site.url("/"), "second"});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.err.find("corvalle-cli: warning: " + site.url("/") + " was already in the list"), std::string::npos)
        << again.err;
    EXPECT_EQ(Lines(Cli({"blogs"}).out).size(), 4u);
}

TEST_F(CliFeedTest, SetChangesTheBlogAndItsEntry) {
    LoopbackServer feed;
    feed.Respond(FeedAnswer());
    // Only blog 0 gets a feed and a key first. Blog 1 is changed later by index, and it keeps the
    // title "B" from WriteBlogs, as the listing below shows.
    WriteBlogs({"http://blog.example/", "http://other.example/"});

    auto set = Cli({"blogs", "set", "0", "--feed", feed.url("/feed"), "--indexnow-key", "my-key-123",
                    "--indexnow-key-location", "https://blog.example/keys/my-key-123.txt"});
    ASSERT_EQ(set.status, 0) << set.err;
    AnnounceBlog entry = Entry("http://blog.example/");
    EXPECT_EQ(entry.feed, feed.url("/feed"));
    EXPECT_EQ(entry.feedSource, FeedSource::Set);
    // The feed server has no Link header, so the only hub comes from the channel in kFeed.
    EXPECT_EQ(entry.hubs, std::vector<std::string>{"https://hub.example/"}) << "read from the feed that was set";
    EXPECT_EQ(entry.indexNowKey, "my-key-123");

    // A new site URL takes the entry with it; the title changes in the same record.
    auto moved = Cli({"blogs", "set", "http://blog.example/", "--url", "https://blog.example/", "--title", "改名"});
    ASSERT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(Cli({"blogs"}).out, "0\thttps://blog.example/\t改名\n1\thttp://other.example/\tB\n");
    AnnounceFile announce;
    ASSERT_TRUE(test::ReadAnnounce(kAnnounceFileName, announce));
    // After the move, Sites() holds just the new URL, so the old http URL's entry is gone rather
    // than left behind.
    EXPECT_EQ(announce.Sites(), std::vector<std::string>{"https://blog.example/"}) << "no orphan is left";
    EXPECT_EQ(announce.Blog("https://blog.example/"), entry);

    // "new" asks for a key to be generated. The output gives the URL where the key file must be
    // published and what it must contain. With no key location set, that URL is the site root,
    // then the key, then ".txt".
    auto key = Cli({"blogs", "set", "1", "--indexnow-key", "new"});
    ASSERT_EQ(key.status, 0) << key.err;
    auto lines = Lines(key.out);
    ASSERT_EQ(lines.size(), 2u) << key.out;
    const std::string made = Entry("http://other.example/").indexNowKey;
    EXPECT_EQ(made.size(), 32u);
    EXPECT_EQ(lines[0], "publish\thttp://other.example/" + made + ".txt");
    EXPECT_EQ(lines[1], "content\t" + made);
    // A further call must print something else, so each run makes a fresh key, not a stored one.
    EXPECT_NE(Cli({"blogs", "set", "1", "--indexnow-key", "new"}).out, key.out) << "a new key each time";

    // "none" clears both the feed and the key. feed_source then reads "none", marking the user's
    // choice, and `feed 1` fails with a message naming that choice.
    ASSERT_EQ(Cli({"blogs", "set", "1", "--feed", "none", "--indexnow-key", "none"}).status, 0);
    auto none = Cli({"blogs", "show", "1"});
    EXPECT_NE(none.out.find("\nfeed\t\nfeed_source\tnone\n"), std::string::npos) << none.out;
    EXPECT_NE(none.out.find("\nindexnow_key\t\n"), std::string::npos) << none.out;
    auto noFeed = Cli({"feed", "1"});
    EXPECT_EQ(noFeed.status, 1);
    EXPECT_EQ(noFeed.err, test::CliError("feed: blog 1 has no feed (set so by you)"));

    LoopbackServer site;
    // The two queued answers are left for the explicit `--feed auto` below. The moved entry keeps
    // the user's "none", so changing the URL alone is not expected to look for a feed. "/atom"
    // resolves to the site root's /atom.
    site.QueueResponse(Page("/atom"));
    site.QueueResponse(FeedAnswer());
    ASSERT_EQ(Cli({"blogs", "set", "1", "--url", site.url("/")}).status, 0);
    auto automatic = Cli({"blogs", "set", "1", "--feed", "auto"});
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_EQ(automatic.out, "feed\t" + site.url("/atom") + "\n");
    EXPECT_EQ(Entry(site.url("/")).feedSource, FeedSource::Found) << "auto ends the user's 'none'";
}

// A key location that vouches for none of the feed's entries is taken, with a warning:
// IndexNow would never have a URL to send. The feed's entries are known from the read
// that `--feed` makes, else from a read made for the check.
TEST_F(CliFeedTest, SetWarnsWhenTheKeyLocationCoversNoEntry) {
    LoopbackServer feed;
    feed.Respond(FeedAnswer());
    WriteBlogs({"https://blog.example/"});
    // "3" is the count of items in kFeed. Only a key location whose folder holds at least one of
    // those entries stays silent.
    const std::string warns = "covers none of the feed's 3 entries";
    struct Case {
        std::string location;
        bool warned;
    } cases[] = {
        {"https://blog.example/keys/my-key-123.txt", true},   // another folder
        {"http://blog.example/my-key-123.txt", true},         // another scheme
        {"https://www.blog.example/my-key-123.txt", true},    // another host
        {"https://blog.example/2026/my-key-123.txt", false},  // holds one entry
        {"none", false},                                      // the default: the site's root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        auto set = Cli({"blogs", "set", "0", "--feed", feed.url("/feed"), "--indexnow-key", "my-key-123",
                        "--indexnow-key-location", c.location});
        ASSERT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(set.err.find(warns) != std::string::npos, c.warned) << set.err;
        // "none" is stored as an empty location, which means the site root. Every other value is
        // stored even when the run warned about it.
        EXPECT_EQ(Entry("https://blog.example/").indexNowKeyLocation, c.location == "none" ? "" : c.location)
            << "taken all the same";
    }
    // The count is taken here so the next run can be shown to make exactly one read of its own.
    // That run sets no --feed, so it must read the stored feed to check the location.
    const std::size_t reads = feed.requestCount();
    auto keyOnly = Cli({"blogs", "set", "0", "--indexnow-key-location", "https://blog.example/keys/my-key-123.txt"});
    ASSERT_EQ(keyOnly.status, 0) << keyOnly.err;
    EXPECT_NE(keyOnly.err.find(warns), std::string::npos) << keyOnly.err;
    EXPECT_EQ(feed.requestCount(), reads + 1) << "the feed was read for the check";
    // Removing the key leaves no location to check, so no warning is expected.
    auto noKey = Cli({"blogs", "set", "0", "--indexnow-key", "none"});
    EXPECT_EQ(noKey.err.find(warns), std::string::npos) << "no key, nothing to warn of: " << noKey.err;
}

TEST_F(CliFeedTest, SetRefusesWhatItCannotStore) {
    WriteBlogs({"http://blog.example/"});
    AnnounceFile seeded;
    // The lambda's true result lets the change be written. The seeded key makes announce.json
    // non-empty, so an unchanged file is a real check.
    ASSERT_TRUE(ChangeAnnounceFile(kAnnounceFileName, seeded, [](AnnounceFile& a) {
        AnnounceBlog blog;
        blog.indexNowKey = "kept-key-1";
        a.SetBlog("http://blog.example/", blog);
        return true;
    }));
    // Both files are snapshotted byte for byte. Every refused case below must leave both exactly
    // as they were.
    const std::string blogsBefore = ReadFile(kBlogFileName), announceBefore = ReadFile(kAnnounceFileName);
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"blogs", "set", "0"}, 2},
        {{"blogs", "set", "--title", "t"}, 2},
        {{"blogs", "set", "0", "--url", "blog.example"}, 2},
        {{"blogs", "set", "0", "--feed", "sometimes"}, 2},
        {{"blogs", "set", "0", "--feed", "ftp://blog.example/feed"}, 2},
        {{"blogs", "set", "0", "--indexnow-key", "short"}, 2},
        {{"blogs", "set", "0", "--indexnow-key", "has space in it"}, 2},
        {{"blogs", "set", "0", "--indexnow-key", std::string(129, 'k')}, 2},
        {{"blogs", "set", "0", "--indexnow-key-location", "/key.txt"}, 2},
        {{"blogs", "set", "0", "--colour", "red"}, 2},
        {{"blogs", "set", "0", "--title", "😀"}, 1},
        {{"blogs", "set", "0", "--title", "tab\there"}, 1},
        {{"blogs", "set", "1", "--title", "t"}, 1},
        {{"blogs", "set", "http://nowhere.example/", "--title", "t"}, 1},
        {{"blogs", "set", "0", "--url", "", "--feed", "none"}, 1},
        {{"blogs", "set", "0", "--feed", "auto", "--url", Unreachable()}, 1},
        {{"blogs", "show", "1"}, 1},
        {{"blogs", "show"}, 2},
    };
    for (const Case& c : cases) {
        auto r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args) << r.err;
        EXPECT_NE(r.err.find("corvalle-cli: "), std::string::npos) << testing::PrintToString(c.args);
        EXPECT_EQ(ReadFile(kBlogFileName), blogsBefore) << testing::PrintToString(c.args);
        EXPECT_EQ(ReadFile(kAnnounceFileName), announceBefore) << testing::PrintToString(c.args);
    }
}

TEST_F(CliFeedTest, DiscoverLooksAtEveryBlogAndSaysWhatItFound) {
    LoopbackServer withFeed, withoutFeed, userSet;
    withFeed.QueueResponse(Page("/feed"));
    withFeed.QueueResponse(FeedAnswer());
    withoutFeed.Respond(Answer(200, "Content-Type: text/html\r\n", "<html><head></head><body>x</body></html>"));
    userSet.QueueResponse(Page("/their-feed"));
    userSet.QueueResponse(FeedAnswer());
    const std::string gone = Unreachable();
    // Six blogs. Index 2 has no URL. Index 3 is unreachable. Index 4 will have a feed set by the
    // user. Index 5 repeats index 0's site, so it must reuse that site's result rather than fetch
    // again.
    WriteBlogs({withFeed.url("/"), withoutFeed.url("/"), "", gone, userSet.url("/"), withFeed.url("/")});
    ASSERT_EQ(Cli({"blogs", "set", "4", "--feed", "http://mine.example/feed"}).status, 0);

    auto all = Cli({"blogs", "discover"});
    // Only the unreachable blog counts as a failure. "missing" and "skipped" still exit with
    // status 1 here only because of index 3.
    EXPECT_EQ(all.status, 1) << "one page could not be read";
    auto lines = Lines(all.out);
    ASSERT_EQ(lines.size(), 6u) << all.out;
    EXPECT_EQ(lines[0], "0\t" + withFeed.url("/") + "\tfound\t" + withFeed.url("/feed"));
    EXPECT_EQ(lines[1], "1\t" + withoutFeed.url("/") + "\tmissing\tthe page names no RSS or Atom feed");
    EXPECT_EQ(lines[2], "2\t\tskipped\tno site URL");
    EXPECT_EQ(lines[3].rfind("3\t" + gone + "\terror\t", 0), 0u) << lines[3];
    // "kept" reports the feed that userSet's page names. The entry still holds the user's own
    // feed, as checked below.
    EXPECT_EQ(lines[4], "4\t" + userSet.url("/") + "\tkept\t" + userSet.url("/their-feed"));
    EXPECT_EQ(lines[5], "5\t" + withFeed.url("/") + "\tfound\t" + withFeed.url("/feed")) << "one site, one look";
    // Two requests in all, the page and its feed. Index 5 made no fetch of its own.
    EXPECT_EQ(withFeed.requestCount(), 2u);
    EXPECT_EQ(Entry(withFeed.url("/")).hubs, std::vector<std::string>{"https://hub.example/"});
    EXPECT_EQ(Entry(userSet.url("/")).feed, "http://mine.example/feed");

    // The page now names a feed, but this server gives no readable feed at that URL. The feed is
    // still recorded as found, with only a warning, and the exit status is 0.
    withoutFeed.Respond(Page("/late-feed"));
    auto one = Cli({"blogs", "discover", withoutFeed.url("/")});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, "1\t" + withoutFeed.url("/") + "\tfound\t" + withoutFeed.url("/late-feed") + "\n");
    EXPECT_NE(one.err.find("warning: " + withoutFeed.url("/late-feed") + ": the feed cannot be read"),
              std::string::npos) << one.err;
    // Naming a blog with no site URL is an error (status 1). When every blog is listed, the same
    // blog is just reported as skipped.
    EXPECT_EQ(Cli({"blogs", "discover", "2"}).status, 1) << "a blog without a site URL";
    std::filesystem::remove(kAnnounceFileName);
    // The list is rewritten to a single empty-URL blog. With announce.json removed, nothing is
    // found, so no file should appear.
    WriteBlogs({""});
    auto nothing = Cli({"blogs", "discover"});
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.out, "0\t\tskipped\tno site URL\n");
    EXPECT_FALSE(std::filesystem::exists(kAnnounceFileName)) << "nothing to record, no file made";
    // discover takes at most one blog, so two arguments are a usage error.
    EXPECT_EQ(Cli({"blogs", "discover", "0", "1"}).status, 2);
}

TEST_F(CliFeedTest, FeedFailuresNameTheFeed) {
    LoopbackServer server;
    WriteBlogs({server.url("/")});
    auto unknown = Cli({"feed", "0"});
    EXPECT_EQ(unknown.status, 1);
    // A blog without a known feed fails before any fetch and points to discover. The server has no
    // queued answer yet.
    EXPECT_EQ(unknown.err,
              test::CliError("feed: no feed is known for blog 0; look for it with 'corvalle-cli blogs discover 0'"));
    struct Case {
        std::string answer;
        std::string says;
    } cases[] = {
        {Answer(404, "", ""), "HTTP 404"},
        {Answer(200, "Content-Type: text/xml\r\n", "<rss><channel>"), "the feed is not well-formed XML (line 1, column 15)"},
        {Answer(200, "Content-Type: text/html\r\n", "<!doctype html><p>"), "an HTML page, not a feed"},
        {Answer(301, "Location: /feed\r\n", ""), "more than 5 redirects (a redirect loop?)"},
    };
    for (const Case& c : cases) {
        server.Respond(c.answer);
        auto r = Cli({"feed", server.url("/feed")});
        EXPECT_EQ(r.status, 1) << c.says;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, test::CliError("feed: " + server.url("/feed") + ": " + c.says));
    }
    // An unknown index is a runtime failure (1). A scheme-less URL and a missing argument are
    // usage errors (2).
    EXPECT_EQ(Cli({"feed", "7"}).status, 1) << "no such blog";
    EXPECT_EQ(Cli({"feed", "blog.example/feed"}).status, 2);
    EXPECT_EQ(Cli({"feed"}).status, 2);
}

TEST_F(CliFeedTest, ABrokenAnnounceFileStopsItsCommandsButNotAnAdd) {
    WriteBlogs({"http://blog.example/"});
    // "hubs" holds a string where a list is required. This makes the whole file invalid for every
    // command that reads it.
    const std::string broken = "{\"blogs\": {\"http://blog.example/\": {\"hubs\": \"one\"}}}";
    WriteFile(kAnnounceFileName, broken);
    for (std::vector<std::string> args : {std::vector<std::string>{"blogs", "show", "0"},
                                          {"blogs", "set", "0", "--indexnow-key", "abcdefgh"},
                                          {"blogs", "discover"},
                                          {"feed", "0"}}) {
        auto r = Cli(args);
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_NE(r.err.find("announce.json: blogs[\"http://blog.example/\"]: hubs must be a list of URLs"),
                  std::string::npos) << r.err;
    }
    const std::string gone = Unreachable();
    // add still stores the blog and only warns, naming announce.json by its absolute path. The
    // broken file is left exactly as it was, checked below.
    auto add = Cli({"blogs", "add", gone, "t"});
    EXPECT_EQ(add.status, 0);
    EXPECT_NE(add.err.find("corvalle-cli: warning: the blog's feed is not recorded: " +
                           (std::filesystem::current_path() / kAnnounceFileName).string() + ": "),
              std::string::npos)
        << add.err;
    // Two blogs: blog.example and the unreachable one just added.
    EXPECT_EQ(Lines(Cli({"blogs"}).out).size(), 2u);
    EXPECT_EQ(ReadFile(kAnnounceFileName), broken);
}

TEST_F(CliFeedTest, ParallelChangesToAnnounceJsonAllLand) {
    std::vector<std::string> sites;
    for (int i = 0; i < 8; ++i) sites.push_back("http://b" + std::to_string(i) + ".example/");
    WriteBlogs(sites);
    std::vector<std::future<test::ProcessResult>> runs;
    for (int i = 0; i < 8; ++i)
        runs.push_back(std::async(std::launch::async, [this, i] {
            return Cli({"blogs", "set", std::to_string(i), "--indexnow-key", "key-of-blog-" + std::to_string(i)});
        }));
    runs.push_back(std::async(std::launch::async, [this] { return Cli({"config", "ping.min-interval", "5"}); }));
    // get() waits for each run, so every write has finished before the files are read back.
    for (auto& run : runs) EXPECT_EQ(run.get().status, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Entry(sites[static_cast<std::size_t>(i)]).indexNowKey, "key-of-blog-" + std::to_string(i));
    EXPECT_EQ(Cli({"config", "ping.min-interval"}).out, "5\n");
}

}  // namespace
}  // namespace corvalle
