// What a run keeps in announce.json, against real peers on 127.0.0.1: a feed whose items
// come and go is announced once, ever (for 30 days after an item goes); a feed's bloat
// is told and not kept; each site URL is sent once per run, an empty one never; a run
// writes the file once, at its end, merged with what others changed meanwhile, and
// never so large that no run could read it again.
#include "announce_file.h"
#include "announce_state.h"
#include "blog_list.h"
#include "server_list.h"
#include "support/announce_read.h"
#include "support/cli.h"
#include "support/loopback_server.h"
#include "support/python_peer.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <future>

namespace corvalle {
namespace {

using nlohmann::json;
using test::LoopbackServer;
using test::PythonPeer;

struct Ran {
    int status;
    std::vector<json> lines;
    std::string err;
    // The detail of each skip line, after the site it names.
    std::vector<std::string> Skips() const {
        std::vector<std::string> skips;
        for (const json& line : lines)
            if (line["status"] == "skip") skips.push_back(line["site"].get<std::string>() + ": " + line["detail"].get<std::string>());
        return skips;
    }
};

struct FeedItemText {
    std::string guid, link;
};

// An RSS 2.0 feed of `items` (newest first; those with a link dated long ago, the others
// bare, to keep a large feed small) naming `hubs`.
std::string Rss(const std::vector<FeedItemText>& items, const std::vector<std::string>& hubs = {}) {
    std::string xml = "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\"><channel>";
    for (const std::string& hub : hubs) xml += "<atom:link rel=\"hub\" href=\"" + hub + "\"/>";
    for (const FeedItemText& item : items)
        xml += "<item><guid isPermaLink=\"false\">" + item.guid + "</guid>" +
               (item.link.empty() ? "" : "<link>" + item.link + "</link><pubDate>Mon, 01 Jan 2024 00:00:00 GMT</pubDate>") +
               "</item>";
    return xml + "</channel></rss>";
}

class NewsStateRunTest : public test::InWorkDir {
protected:
    PythonPeer ping_{"ping_server.py", {"ok"}};
    PythonPeer other_{"ping_server.py", {"ok"}};
    LoopbackServer feed_;  // the blogs' site and feed; it also answers as their hubs

    NewsStateRunTest() {
        test::WriteFile(kServerFileName, ping_.url("/RPC2") + "\r\n" + other_.url("/RPC2") + "\r\n");
        Feed({Item("p1")});
    }
    FeedItemText Item(const std::string& name) const { return {name, feed_.url("/blog/" + name + ".html")}; }
    void Feed(const std::vector<FeedItemText>& items, const std::vector<std::string>& hubs = {}) {
        feed_.RespondBody(Rss(items, hubs), 200, "application/rss+xml");
    }
    std::string Site(const std::string& name = "blog") const { return feed_.url("/" + name + "/"); }
    // rssdata.dat with these blogs (site URL, title), and announce.json giving each site
    // its feed on feed_, as 'blogs set --feed' would.
    void Blogs(const std::vector<std::pair<std::string, std::string>>& blogs) {
        BlogList list;
        json entries = json::object();
        for (const auto& [site, title] : blogs) {
            ASSERT_FALSE(list.AddTyped(site, title));
            if (!site.empty()) entries[site] = {{"feed", site + "feed.xml"}, {"feed_source", "set"}};
        }
        ASSERT_TRUE(list.Save(kBlogFileName));
        test::WriteFile(kAnnounceFileName, json{{"blogs", entries}}.dump(2) + "\n");
    }
    // A run; `clockAhead` (faketime's "+29d" and the like) runs it with its clock moved on.
    static Ran Run(std::vector<std::string> more, const std::string& clockAhead = "") {
        std::vector<std::string> args = {"ping", "--wait", "0", "--json"};
        args.insert(args.end(), more.begin(), more.end());
        test::ProcessResult r;
        if (clockAhead.empty()) {
            r = test::RunCli(args, 90);
        } else {
            args.insert(args.begin(), {"-f", clockAhead, CORVALLE_CLI_PATH, "-C", std::filesystem::current_path().string()});
            r = test::RunProcess("/usr/bin/faketime", args, 90);
        }
        Ran ran{r.status, {}, r.err};
        for (const std::string& line : test::Lines(r.out)) ran.lines.push_back(json::parse(line));
        return ran;
    }
    static Ran Changed(const std::string& clockAhead = "") { return Run({"--changed", "--min-interval", "0"}, clockAhead); }
    // The pings a server took so far.
    static std::size_t Pings(PythonPeer& server) { return server.CallsOf("extendedPing", 1000, 0.3).size(); }
    static AnnounceState StateOf(const std::string& site) {
        AnnounceFile announce;
        EXPECT_TRUE(test::ReadAnnounce(kAnnounceFileName, announce));
        return AnnounceState::From(announce.Blog(site).state);
    }
    static std::vector<std::string> StoredIds(const std::string& site) {
        std::vector<std::string> ids;
        for (const StoredItem& item : StateOf(site).items) ids.push_back(item.id);
        return ids;
    }
};

TEST_F(NewsStateRunTest, AnEntryThatComesAndGoesIsAnnouncedOnce) {
    // A cache that serves a fresh copy and a stale one in turn, then the entry leaving for
    // good and a repost of it: news only once it has been gone for 30 days.
    Blogs({{Site(), "Blog"}});
    struct Step {
        const char* what;
        std::vector<std::string> items;
        std::string clock;
        std::size_t pings;  // in all, by then
    } steps[] = {
        {"the first read", {"p1"}, "", 1},
        {"p2 is published", {"p2", "p1"}, "", 2},
        {"a stale copy", {"p1"}, "", 2},
        {"the fresh copy again", {"p2", "p1"}, "", 2},
        {"the stale copy again", {"p1"}, "", 2},
        {"p2 back after 29 days", {"p2", "p1"}, "+29d", 2},
        {"p2 gone again, 29 days on", {"p1"}, "+29d", 2},
        {"p2 back 30 days after it went", {"p2", "p1"}, "+59d", 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        std::vector<FeedItemText> items;
        for (const std::string& name : step.items) items.push_back(Item(name));
        Feed(items);
        const Ran ran = Changed(step.clock);
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(Pings(ping_), step.pings);
        const std::vector<std::string> ids = StoredIds(Site());
        EXPECT_NE(std::find(ids.begin(), ids.end(), "p1"), ids.end());
    }
}

TEST_F(NewsStateRunTest, AFeedsBloatIsToldOnceAndNotKept) {
    const std::string at = feed_.url("/blog/") + std::string(kMaxItemTextBytes - feed_.url("/blog/").size(), 'a');
    const std::string past = at + "b";
    std::vector<FeedItemText> many;
    for (int i = 0; i < 50'000; ++i) many.push_back({"m" + std::to_string(i), ""});
    std::vector<std::string> hubs16, hubs17;
    for (int i = 0; i < 17; ++i) (i < 16 ? hubs16 : hubs17).push_back(feed_.url("/hub/" + std::to_string(i)));
    hubs17.insert(hubs17.begin(), hubs16.begin(), hubs16.end());
    std::vector<std::string> hubsFtp(hubs16.begin(), hubs16.begin() + 15);
    hubsFtp.push_back("ftp://127.0.0.1/hub");
    struct Case {
        const char* name;
        std::vector<FeedItemText> items;
        std::vector<std::string> hubs;
        std::size_t stored, hubPublishes;
        std::string note;  // the skip line that tells, "" for none
    } cases[] = {
        {"a link of 2,048 bytes", {{"long", at}, Item("p1")}, {}, 2, 0, ""},
        {"a link of 2,049 bytes", {{"long", past}, Item("p1")}, {}, 1, 0,
         "1 entry of its feed has an id or link longer than 2048 bytes, so not stored or announced"},
        {"an id of 2,049 bytes", {{past, Item("x").link}, Item("p1")}, {}, 1, 0,
         "1 entry of its feed has an id or link longer than 2048 bytes"},
        {"50,000 entries", many, {}, 1000, 0,
         "its feed lists more than 1000 entries: the newest 1000 are kept, 49000 entries left out"},
        {"16 hubs", {Item("p1")}, hubs16, 1, 16, ""},
        {"17 hubs", {Item("p1")}, hubs17, 1, 16, "1 hub of its feed ignored: at most 16 are used, http and https only"},
        {"an ftp hub", {Item("p1")}, hubsFtp, 1, 15, "1 hub of its feed ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blogs({{Site(), "Blog"}});
        Feed(c.items, c.hubs);
        const std::size_t before = feed_.requestCount();
        const Ran ran = Changed();
        EXPECT_EQ(ran.status, 0) << ran.err;
        std::size_t notes = 0;
        for (const std::string& skip : ran.Skips())
            if (!c.note.empty() && skip.find(c.note) != std::string::npos) ++notes;
        EXPECT_EQ(notes, c.note.empty() ? 0u : 1u) << testing::PrintToString(ran.Skips());
        if (c.note.empty()) {
            EXPECT_TRUE(ran.Skips().empty()) << testing::PrintToString(ran.Skips());
        }
        EXPECT_EQ(StoredIds(Site()).size(), c.stored);
        std::size_t publishes = 0;
        const std::vector<std::string> requests = feed_.requests();
        for (std::size_t i = before; i < requests.size(); ++i) publishes += requests[i].rfind("POST /hub/", 0) == 0;
        EXPECT_EQ(publishes, c.hubPublishes);
        AnnounceFile announce;
        ASSERT_TRUE(test::ReadAnnounce(kAnnounceFileName, announce));
        EXPECT_EQ(announce.Blog(Site()).hubs.size(), c.hubPublishes);
    }
}

TEST_F(NewsStateRunTest, EachSiteUrlIsSentOnceAndAnEmptyOneNever) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "ping --changed" : "ping");
        Blogs({{Site(), "A"}, {"", "No site"}, {Site(), "B"}, {Site("other"), "Other"}, {Site(), "C"}});
        const std::size_t pings = Pings(ping_), others = Pings(other_);
        const Ran ran = changed ? Changed() : Run({});
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(Pings(ping_) - pings, 2u) << "the site once, and the other";
        EXPECT_EQ(Pings(other_) - others, 2u);
        EXPECT_EQ(ran.Skips(), (std::vector<std::string>{
                                   ": the blog has no site URL, so it is not sent",
                                   Site() + ": the same site URL as blog 0; a run sends each site URL once, for its first blog",
                                   Site() + ": the same site URL as blog 0; a run sends each site URL once, for its first blog",
                               }));
        std::size_t sent = 0;
        // A skip line has no kind: value() reads what a line may lack.
        for (const json& line : ran.lines) sent += line.value("kind", "") == "extendedPing" && line.value("site", "") == Site();
        EXPECT_EQ(sent, 2u) << "one line per server for the site";
    }
}

// Counts the renames onto announce.json in the working folder while it lives.
class AnnounceWrites {
public:
    AnnounceWrites() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(::inotify_add_watch(fd_, ".", IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    }
    ~AnnounceWrites() { ::close(fd_); }
    AnnounceWrites(const AnnounceWrites&) = delete;
    AnnounceWrites& operator=(const AnnounceWrites&) = delete;
    // The renames onto announce.json since the last call (events are queued by the kernel).
    std::size_t Renames() {
        std::size_t renames = 0;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && std::strcmp(event->name, kAnnounceFileName) == 0)
                    ++renames;
                p += sizeof(inotify_event) + event->len;
            }
        return renames;
    }

private:
    int fd_;
};

TEST_F(NewsStateRunTest, ARunWritesAnnounceJsonOnceWithEveryBlogsRecord) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "ping --changed" : "ping");
        Blogs({{Site("a"), "A"}, {Site("b"), "B"}, {Site("c"), "C"}, {Site("d"), "D"}});
        AnnounceWrites writes;
        const Ran ran = changed ? Changed() : Run({});
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(writes.Renames(), 1u);
        for (const char* name : {"a", "b", "c", "d"}) {
            SCOPED_TRACE(name);
            const AnnounceState state = StateOf(Site(name));
            EXPECT_EQ(state.lastOk.size(), 2u) << "both servers took it";
            EXPECT_EQ(state.items.size(), 1u);
        }
        // A second news run has nothing to record at all.
        if (changed) {
            EXPECT_EQ(Changed().status, 0);
            EXPECT_EQ(writes.Renames(), 0u);
        }
    }
}

TEST_F(NewsStateRunTest, WhatOthersChangeDuringARunIsKept) {
    // The blog's p0 went out earlier (so 'blogs set' knows its entries and reads no feed);
    // p1 is news.
    Blogs({{Site(), "Blog"}});
    AnnounceFile announce;
    ASSERT_TRUE(ChangeAnnounceFile(kAnnounceFileName, announce, [&](AnnounceFile& f) {
        AnnounceBlog entry = f.Blog(Site());
        AnnounceUpdate update;
        update.now = std::time(nullptr) - 3600;
        update.feedRead.emplace();
        update.feedRead->finalUrl = Site() + "feed.xml";
        update.feedRead->feed.items = {{"p0", Item("p0").link, update.now}};
        update.took = {XmlRpcTarget(ping_.url("/RPC2")), XmlRpcTarget(other_.url("/RPC2"))};
        ApplyUpdate(entry, update);
        f.SetBlog(Site(), entry);
        return true;
    }));
    Feed({Item("p1"), Item("p0")});
    feed_.SetMode(LoopbackServer::Mode::Held);
    auto run = std::async(std::launch::async, [] { return Changed(); });
    ASSERT_TRUE(feed_.WaitForRequests(1, 60)) << "the run reads the feed";
    const test::ProcessResult set = test::RunCli({"blogs", "set", "0", "--indexnow-key", "key-set-during-the-run"});
    EXPECT_EQ(set.status, 0) << set.err;
    const test::ProcessResult config = test::RunCli({"config", "ping.min-interval", "7"});
    EXPECT_EQ(config.status, 0) << config.err;
    EXPECT_EQ(feed_.requestCount(), 1u) << "neither read the held feed";
    feed_.Release();
    const Ran ran = run.get();
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(Pings(ping_), 1u);

    ASSERT_TRUE(test::ReadAnnounce(kAnnounceFileName, announce));
    EXPECT_EQ(announce.Blog(Site()).indexNowKey, "key-set-during-the-run");
    EXPECT_EQ(announce.Settings().minIntervalMinutes, 7);
    EXPECT_EQ(StoredIds(Site()), (std::vector<std::string>{"p1", "p0"})) << "and the run's own record";
    EXPECT_EQ(StateOf(Site()).items[0].taken.size(), 2u);
}

TEST_F(NewsStateRunTest, ASaveThatCouldNotBeReadAgainIsNotMade) {
    Blogs({{Site(), "Blog"}, {Site("small"), "Small"}});
    // The blog's entry pads the file to within a few bytes of 64 MiB; recording the run's
    // read passes it.
    AnnounceFile announce;
    ASSERT_TRUE(test::ReadAnnounce(kAnnounceFileName, announce));
    AnnounceBlog blog = announce.Blog(Site());
    blog.state["pad"] = "";
    announce.SetBlog(Site(), blog);
    blog.state["pad"] = std::string(kMaxAnnounceFileBytes - announce.Text().size() - 16, 'x');
    announce.SetBlog(Site(), blog);
    test::WriteFile(kAnnounceFileName, announce.Text());
    const std::string before = test::ReadFile(kAnnounceFileName);

    const Ran ran = Changed();
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("larger than 64 MiB"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("the largest entry is the blog " + Site() + " "), std::string::npos) << ran.err;
    EXPECT_EQ(Pings(ping_), 2u) << "both blogs went out all the same";
    EXPECT_TRUE(test::ReadFile(kAnnounceFileName) == before) << "the old file stays";
}

}  // namespace
}  // namespace corvalle
