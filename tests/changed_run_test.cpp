// corvalle-cli ping --changed against real peers on 127.0.0.1: only news goes out, once
// per target; feeds are read conditionally; scheduled entries wait; a failed target is
// retried alone; the minimum interval holds; a dry run changes nothing; and the exit
// status tells a caller whether to try again.
#include "announce_file.h"
#include "folder.h"
#include "blog_list.h"
#include "run_log.h"
#include "server_list.h"
#include "support/cli.h"
#include "support/loopback_server.h"
#include "support/refused_port.h"
#include "support/python_peer.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>


#include <ctime>

namespace corvalle {
namespace {

using nlohmann::json;
using test::PythonPeer;

const std::string kOkAnswer =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>flerror</name>"
    "<value><boolean>0</boolean></value></member></struct></value></param></params></methodResponse>";

// The outcome of one CLI run: its exit status, every stdout line parsed as JSON in the order
// printed, and stderr kept so a failing check can show it.
struct Ran {
    int status;
    std::vector<json> lines;
    std::string err;
    // Each line is reduced to "status kind", with an empty kind where the line has none, so a test
    // can compare a whole run in order, e.g. {"ok extendedPing", "ok websub"}.
    std::vector<std::string> Statuses() const {
        std::vector<std::string> s;
        for (const json& line : lines) s.push_back(line["status"].get<std::string>() + " " + line.value("kind", ""));
        return s;
    }
};

// All pings in these tests go to server_, started from ping_server.py with the argument "ok".
// EachExitStatusIsReached starts the same script with "flerror" to get a server that refuses.
class ChangedRunTest : public test::InWorkDir {
protected:
    PythonPeer server_{"ping_server.py", {"ok"}};

    static test::ProcessResult Cli(const std::vector<std::string>& args) { return test::RunCli(args, 60); }
    // A news-only run; `clockAhead` (faketime's "+2d" and the like) runs it with its
    // clock moved on, so a test never races the real one.
    static Ran Changed(std::vector<std::string> more = {}, const std::string& clockAhead = "") {
        // Every run is news-only and passes --json, so each line the CLI prints to stdout is one
        // JSON object that Changed can parse.
        std::vector<std::string> args = {"ping", "--changed", "--wait", "0", "--json"};
        args.insert(args.end(), more.begin(), more.end());
        test::ProcessResult r;
        if (clockAhead.empty()) {
            r = Cli(args);
        } else {
            // This route goes through RunProcess rather than RunCli, so the CLI's own path and
            // "-C" with the current folder are put in front of the arguments. faketime then starts
            // the CLI with its clock shifted by clockAhead.
            args.insert(args.begin(), {"-f", clockAhead, CORVALLE_CLI_PATH, "-C", std::filesystem::current_path().string()});
            r = test::RunProcess("/usr/bin/faketime", args, 60);
        }
        Ran ran{r.status, {}, r.err};
        // Any stdout line that is not JSON makes json::parse throw, which fails the test instead
        // of being skipped.
        for (const std::string& line : test::Lines(r.out)) ran.lines.push_back(json::parse(line));
        return ran;
    }
    // The list is written with CRLF line ends, so reading ping.txt must cope with them. An empty
    // list writes an empty file.
    void Servers(const std::vector<std::string>& urls) {
        std::string text;
        for (const std::string& url : urls) text += url + "\r\n";
        test::WriteFile(kServerFileName, text);
    }
    // A failing ASSERT_EQ inside a helper returns only from the helper. The calling test goes on
    // and fails later.
    static void AddBlog(const PythonPeer& peer, const std::string& title) {
        ASSERT_EQ(Cli({"blogs", "add", peer.url("/blog/"), title}).status, 0);
    }
    static void Publish(const PythonPeer& peer, const std::string& path, std::time_t date) {
        test::PublishEntry(peer, path, date);
    }
    // The peer's reads of its feed, once there are `atLeast`:
    // "STATUS<TAB>If-None-Match<TAB>If-Modified-Since".
    static std::vector<std::string> FeedReads(PythonPeer& peer, std::size_t atLeast) {
        return peer.CallsOf("feed", atLeast);
    }
    // The pings the server took so far.
    std::size_t Pings() { return server_.CallsOf("extendedPing", 1000, 0.3).size(); }
};

TEST_F(ChangedRunTest, AnUnchangedFeedIsReadConditionallyAndNothingGoesOut) {
    PythonPeer blog("announce_peer.py", {});
    Servers({server_.url("/RPC2")});
    AddBlog(blog, "Blog");
    // The first run announces every entry already in the feed, so from here on only entries
    // published later count as news.
    const Ran first = Changed();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.Statuses(), (std::vector<std::string>{"ok extendedPing", "ok websub"}))
        << "the first run announces what the feed holds, once";
    const std::size_t pings = Pings();

    // The feed answers the conditional read with 304, so the run prints a single skip line whose
    // server is "-", meaning no target was tried.
    const Ran second = Changed();
    EXPECT_EQ(second.status, 0) << second.err;
    ASSERT_EQ(second.lines.size(), 1u);
    EXPECT_EQ(second.lines[0]["status"], "skip");
    EXPECT_EQ(second.lines[0]["server"], "-");
    EXPECT_EQ(second.lines[0]["detail"].get<std::string>().rfind("no new entry since 2026-12-12T00:00:00Z", 0), 0u)
        << second.lines[0]["detail"];
    // Three reads: the one done by "blogs add", and one for each of the two runs.
    const std::vector<std::string> reads = FeedReads(blog, 3);  // blogs add's, and one per run
    ASSERT_EQ(reads.size(), 3u);
    // The last read sent the ETag and Last-Modified stored by the earlier runs, and the peer
    // answered 304.
    EXPECT_EQ(reads.back(), "304\t\"v1\"\tSat, 12 Dec 2026 01:00:00 GMT") << "the stored ETag and Last-Modified";
    EXPECT_EQ(Pings(), pings) << "no ping without news";
    // The newest run-log entry is still the first run's websub line, so the skip from the second
    // run was never written.
    EXPECT_EQ(ReadLastRuns(1, kRunLogFileName).value().back().result.kind, TargetKind::WebSub) << "skips are not logged";
}

TEST_F(ChangedRunTest, ANewEntryAnnouncesExactlyItsBlog) {
    PythonPeer a("announce_peer.py", {}), b("announce_peer.py", {});
    Servers({server_.url("/RPC2")});
    AddBlog(a, "A");
    AddBlog(b, "B");
    // Both blogs are announced once here, so in the next run only the entry published on a counts
    // as news.
    ASSERT_EQ(Changed().status, 0);
    // The date is a minute in the past, so the entry is not held as scheduled. "--min-interval 0"
    // below lifts the hold that would otherwise follow the first run.
    Publish(a, "/blog/2026/12/new.html", std::time(nullptr) - 60);
    const Ran ran = Changed({"--min-interval", "0"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    // Lines follow the order the blogs were added: a's extendedPing, a's second target, then b's
    // skip.
    ASSERT_EQ(ran.lines.size(), 3u);
    EXPECT_EQ(ran.lines[0]["site"], a.url("/blog/"));
    EXPECT_EQ(ran.lines[0]["kind"], "extendedPing");
    EXPECT_EQ(ran.lines[1]["site"], a.url("/blog/"));
    EXPECT_EQ(ran.lines[2]["status"], "skip");
    EXPECT_EQ(ran.lines[2]["site"], b.url("/blog/"));
}

TEST_F(ChangedRunTest, AScheduledEntryWaitsForItsTimeThenGoesOutOnA304) {
    PythonPeer blog("announce_peer.py", {});
    Servers({server_.url("/RPC2")});
    AddBlog(blog, "Blog");
    ASSERT_EQ(Changed().status, 0);
    // Here the entry is dated a day ahead. The run before that time skips it and says "scheduled
    // for"; the run with the clock two days on announces it.
    const std::time_t tomorrow = std::time(nullptr) + 24 * 3600;
    Publish(blog, "/blog/2026/12/scheduled.html", tomorrow);
    const Ran before = Changed({"--min-interval", "0"});
    ASSERT_EQ(before.lines.size(), 1u);
    EXPECT_EQ(before.lines[0]["status"], "skip");
    EXPECT_NE(before.lines[0]["detail"].get<std::string>().find("scheduled for"), std::string::npos);
    const Ran after = Changed({"--min-interval", "0"}, "+2d");
    // Reads 1 to 4 are blogs add, the first run, before and after. The fourth comes back 304, so
    // the entry goes out from stored state, not from a fresh feed body.
    EXPECT_EQ(FeedReads(blog, 4).back().substr(0, 3), "304") << "the feed has not changed since the entry was published";
    EXPECT_EQ(after.Statuses(), (std::vector<std::string>{"ok extendedPing", "ok websub"}));
}

TEST_F(ChangedRunTest, AFailedServerLeavesTheEntryPendingForItAlone) {
    PythonPeer blog("announce_peer.py", {});
    test::LoopbackServer flaky;
    // Responses are used in queue order. The first run's extendedPing and its fallback each get a
    // 500, and the retry gets the 200 with kOkAnswer.
    flaky.QueueResponse(test::LoopbackServer::Http(500, "down for a moment", "text/plain"));
    flaky.QueueResponse(test::LoopbackServer::Http(500, "down for a moment", "text/plain"));  // the fallback too
    flaky.QueueResponse(test::LoopbackServer::Http(200, kOkAnswer));
    Servers({server_.url("/RPC2"), flaky.url("/RPC2")});
    AddBlog(blog, "Blog");
    const Ran first = Changed();
    // 75 is the exit status for a failure that may pass by itself.
    EXPECT_EQ(first.status, 75) << "an HTTP 500 may pass by itself";
    const std::size_t pings = Pings();
    // Only the flaky server still has the entry pending, so the retry sends to it alone.
    const Ran retry = Changed();
    EXPECT_EQ(retry.status, 0) << retry.err;
    ASSERT_EQ(retry.lines.size(), 1u) << "only the server that failed";
    EXPECT_EQ(retry.lines[0]["server"], flaky.url("/RPC2"));
    EXPECT_EQ(retry.lines[0]["status"], "ok");
    EXPECT_EQ(Pings(), pings) << "the server that took it hears nothing again";
    // With nothing pending for any target, a third run skips.
    EXPECT_EQ(Changed().lines[0]["status"], "skip");
}

TEST_F(ChangedRunTest, TheMinimumIntervalHoldsAndLifts) {
    PythonPeer blog("announce_peer.py", {});
    Servers({server_.url("/RPC2")});
    AddBlog(blog, "Blog");
    ASSERT_EQ(Changed().status, 0);
    Publish(blog, "/blog/2026/12/new.html", std::time(nullptr) - 60);
    // Under the default minimum interval, a new entry right after the first announcement is held.
    // Its detail names when the next announcement may happen.
    const Ran held = Changed();
    ASSERT_FALSE(held.lines.empty());
    EXPECT_EQ(held.lines[0]["status"], "skip");
    EXPECT_NE(held.lines[0]["detail"].get<std::string>().find("next after"), std::string::npos) << held.lines[0]["detail"];
    EXPECT_EQ(held.status, 0) << "waiting is not failing";
    const Ran lifted = Changed({"--min-interval", "0"});
    EXPECT_EQ(lifted.Statuses(), (std::vector<std::string>{"ok extendedPing", "ok websub"}));
}

// The interval is counted in minutes, 15 unless set: two minutes on the blog waits, sixteen
// on it goes out.
TEST_F(ChangedRunTest, TheMinimumIntervalIsCountedInMinutes) {
    PythonPeer blog("announce_peer.py", {});
    Servers({server_.url("/RPC2")});
    AddBlog(blog, "Blog");
    ASSERT_EQ(Changed().status, 0);
    Publish(blog, "/blog/2026/12/new.html", std::time(nullptr) - 60);
    // Two minutes after the first run is less than the 15-minute default, so every line is a skip.
    const Ran soon = Changed({}, "+2m");
    EXPECT_EQ(soon.status, 0) << soon.err;
    ASSERT_FALSE(soon.lines.empty()) << soon.err;
    for (const json& line : soon.lines) EXPECT_EQ(line["status"], "skip") << line;
    // The single ping is the one from the first run.
    EXPECT_EQ(Pings(), 1u) << "the server heard of the blog once";
    // Sixteen minutes is past the 15-minute default, so the held entry goes out on both targets.
    const Ran later = Changed({}, "+16m");
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(later.Statuses(), (std::vector<std::string>{"ok extendedPing", "ok websub"}));
}

TEST_F(ChangedRunTest, AClockSetBackFreezesNothing) {
    PythonPeer blog("announce_peer.py", {});
    Servers({server_.url("/RPC2")});
    AddBlog(blog, "Blog");
    ASSERT_EQ(Changed().status, 0);
    // The clock was ahead by a day when the blog was announced; it is right now.
    AnnounceFile announce;
    // The state is edited as if the earlier run had seen a clock far ahead. The lambda returns
    // true so that ChangeAnnounceFile writes the change.
    ASSERT_TRUE(ChangeAnnounceFile(kAnnounceFileName, announce, [](AnnounceFile& f) {
        AnnounceBlog entry = f.Blog(f.Sites().at(0));
        // Every target's last_ok and the indexnow wait_until are moved far into the future. The
        // run must still announce rather than wait for those times.
        for (auto& [target, times] : entry.state["targets"].items()) times["last_ok"] = "2099-01-01T00:00:00Z";
        entry.state["indexnow"]["wait_until"] = "2099-01-01T00:00:00Z";
        f.SetBlog(f.Sites().at(0), entry);
        return true;
    }));
    Publish(blog, "/blog/2026/12/new.html", std::time(nullptr) - 60);
    EXPECT_EQ(Changed().Statuses(), (std::vector<std::string>{"ok extendedPing", "ok websub"}));
}

TEST_F(ChangedRunTest, ADryRunSendsAndStoresNothing) {
    PythonPeer blog("announce_peer.py", {});
    Servers({server_.url("/RPC2")});
    AddBlog(blog, "Blog");
    // The announce file is read before the dry run, so any byte it rewrites is caught below.
    const std::string announce = test::ReadFile(kAnnounceFileName);
    const Ran dry = Changed({"--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    // No run has happened yet, so both lines report the feed's three entries as new.
    ASSERT_EQ(dry.lines.size(), 2u);
    for (const json& line : dry.lines) {
        EXPECT_EQ(line["status"], "would");
        EXPECT_NE(line["detail"].get<std::string>().find("3 new entries"), std::string::npos) << line["detail"];
    }
    EXPECT_EQ(dry.lines[0]["server"], server_.url("/RPC2"));
    EXPECT_EQ(Pings(), 0u);
    EXPECT_EQ(test::ReadFile(kAnnounceFileName), announce);
    // Either no run log exists or it is empty. Both count as nothing stored.
    EXPECT_FALSE(std::filesystem::exists(kRunLogFileName) && std::filesystem::file_size(kRunLogFileName) > 0);
}

// The cases below map to exit statuses. 0 means every target is ok. 1 means a lasting refusal:
// flerror or HTTP 404. 75 means a failure that may pass: refused connection, 429 or 503. 2 means
// bad usage.
TEST_F(ChangedRunTest, EachExitStatusIsReached) {
    PythonPeer flerror("ping_server.py", {"flerror"});
    test::RefusedPort refusing;
    const std::string refused = refusing.url("/RPC2");
    // Servers that answer with an HTTP status, to the extendedPing and the classic ping alike.
    test::LoopbackServer busy, down, missing;
    busy.RespondBody("slow down", 429, "text/plain");
    down.RespondBody("down for a moment", 503, "text/plain");
    missing.RespondBody("no such page", 404, "text/plain");
    struct Case {
        const char* name;
        std::vector<std::string> servers;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"every target ok", {server_.url("/RPC2")}, {"ping", "--changed"}, 0},
        {"a server refused the ping", {flerror.url("/RPC2")}, {"ping", "--changed"}, 1},
        {"a server that is not there", {refused}, {"ping", "--changed"}, 75},
        {"a server answering 429", {busy.url("/RPC2")}, {"ping", "--changed"}, 75},
        {"a server answering 503", {down.url("/RPC2")}, {"ping", "--changed"}, 75},
        {"a server answering 404", {missing.url("/RPC2")}, {"ping", "--changed"}, 1},
        {"one server ok, one answering 503", {server_.url("/RPC2"), down.url("/RPC2")}, {"ping", "--changed"}, 75},
        {"one answering 503, one refusing", {down.url("/RPC2"), flerror.url("/RPC2")}, {"ping", "--changed"}, 1},
        {"bad usage", {server_.url("/RPC2")}, {"ping", "--dry-run"}, 2},
        {"no server in a plain run", {}, {"ping"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh blog peer and removing the blog and announce files give every case a first run.
        // Otherwise state left by the previous case would turn the run into a skip.
        PythonPeer blog("announce_peer.py", {});
        std::filesystem::remove(kBlogFileName);
        std::filesystem::remove(kAnnounceFileName);
        Servers(c.servers);
        AddBlog(blog, "Blog");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--wait", "0"});
        const test::ProcessResult r = Cli(args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
    }
    std::filesystem::remove(kBlogFileName);
    // An empty blog list gives exit 0 with a "no blogs" note on stderr, not a failure.
    test::WriteFile(kBlogFileName, "");
    const test::ProcessResult empty = Cli({"ping", "--changed"});
    EXPECT_EQ(empty.status, 0) << "a timer set up before the first blog does not fail";
    EXPECT_NE(empty.err.find("no blogs"), std::string::npos);
}

}  // namespace
}  // namespace corvalle
