// corvalle-cli ping as a timer runs it, unattended: -q says nothing while all is well, a
// file problem exits 1 only after everything that could be sent was sent, a dry run
// leaves the folder as it found it, and a blog whose feed is not found is not forgotten.
#include "announce_file.h"
#include "folder.h"
#include "blog_list.h"
#include "run_log.h"
#include "server_list.h"
#include "support/cli.h"
#include "support/loopback_server.h"
#include "support/python_peer.h"
#include "support/run_process.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace corvalle {
namespace {

using test::LoopbackServer;
using test::PythonPeer;

const std::string kOkAnswer =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>flerror</name>"
    "<value><boolean>0</boolean></value></member></struct></value></param></params></methodResponse>";
const char* const kNoFeed = "no feed: its news cannot be seen";

// Every entry of the folder with its size and modification time.
std::map<std::string, std::string> Listing() {
    std::map<std::string, std::string> listing;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::error_code ec;
        const auto size = entry.is_regular_file(ec) ? entry.file_size(ec) : 0;
        listing[entry.path().filename().string()] =
            std::to_string(size) + " " + std::to_string(entry.last_write_time(ec).time_since_epoch().count());
    }
    return listing;
}

class CliUnattendedTest : public test::InWorkDir {
protected:
    LoopbackServer server_;  // the ping server; it counts what it was sent
    LoopbackServer page_;    // a site page that names no feed

    void SetUp() override {
        server_.RespondBody(kOkAnswer);
        page_.RespondBody("<html><head><title>no feed here</title></head></html>", 200, "text/html");
        test::WriteFile(kServerFileName, server_.url("/RPC2") + "\r\n");
    }
    static test::ProcessResult Cli(const std::vector<std::string>& args, const std::string& clockAhead = "") {
        if (clockAhead.empty()) return test::RunCli(args, 60);
        std::vector<std::string> faked = {"-f", clockAhead, CORVALLE_CLI_PATH, "-C", std::filesystem::current_path().string()};
        faked.insert(faked.end(), args.begin(), args.end());
        return test::RunProcess("/usr/bin/faketime", faked, 60);
    }
    // A blog as the window adds it: in rssdata.dat only, its feed not yet looked for.
    static void AddBlogOnly(const std::string& site) {
        BlogList blogs;
        ASSERT_TRUE(blogs.Load(kBlogFileName));
        ASSERT_FALSE(blogs.Add(site, "Blog"));
        ASSERT_TRUE(blogs.Save(kBlogFileName));
    }
};

TEST_F(CliUnattendedTest, QuietSaysNothingWhileEveryTargetIsOkOrSkipped) {
    PythonPeer blog("announce_peer.py", {});
    ASSERT_EQ(Cli({"blogs", "add", blog.url("/blog/"), "Blog"}).status, 0);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool sends;
    } cases[] = {
        {"news announced, every target ok", {"ping", "--changed", "-q", "--wait", "0"}, true},
        {"nothing new: the blog is skipped", {"ping", "--changed", "-q", "--wait", "0"}, false},
        {"a plain run, every target ok", {"ping", "-q", "--wait", "0"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = server_.requestCount();
        const test::ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "") << "a timer's run with nothing wrong mails nobody";
        EXPECT_EQ(server_.requestCount(), before + (c.sends ? 1 : 0)) << "what the run sent";
    }
    EXPECT_FALSE(ReadLastRuns(1, kRunLogFileName).value().empty()) << "the lines of a quiet run are logged all the same";

    // What is not ok is still said, with the summary.
    server_.RespondBody("", 404);
    const test::ProcessResult failed = Cli({"ping", "-q", "--wait", "0"});
    EXPECT_NE(failed.status, 0);
    EXPECT_NE(failed.err.find("targets:"), std::string::npos) << failed.err;

    // Nothing to announce at all is just as quiet.
    std::filesystem::remove(kBlogFileName);
    test::WriteFile(kBlogFileName, "");
    const test::ProcessResult empty = Cli({"ping", "--changed", "-q"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out + empty.err, "");
}

TEST_F(CliUnattendedTest, AFileProblemExitsOneAfterEverythingThatCouldBeSentWasSent) {
    PythonPeer blog("announce_peer.py", {});
    ASSERT_EQ(Cli({"blogs", "add", blog.url("/blog/"), "Blog"}).status, 0);
    const std::string announce = test::ReadFile(kAnnounceFileName);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        void (*spoil)();
        const char* says;  // what stderr names
    } cases[] = {
        {"announce.json is not JSON", {"ping"}, [] { test::WriteFile(kAnnounceFileName, "{\"blogs\": "); }, "announce.json"},
        {"a folder stands for announce.json", {"ping"},
         [] {
             std::filesystem::remove(kAnnounceFileName);
             std::filesystem::create_directory(kAnnounceFileName);
         },
         "announce.json"},
        // announce.json is its own lock file: the link leads where it cannot be made.
        {"announce.json cannot be made", {"ping"},
         [] {
             std::filesystem::remove(kAnnounceFileName);
             std::filesystem::create_symlink("missing-folder/announce.json", kAnnounceFileName);
         },
         "announce.json"},
        {"announce.json cannot be made, news run", {"ping", "--changed"},
         [] {
             std::filesystem::remove(kAnnounceFileName);
             std::filesystem::create_symlink("missing-folder/announce.json", kAnnounceFileName);
         },
         "announce.json"},
        {"a folder stands for the run log", {"ping"}, [] { std::filesystem::create_directory(kRunLogFileName); },
         "pinglog.jsonl"},
        {"a folder stands for the run log, news run", {"ping", "--changed"},
         [] { std::filesystem::create_directory(kRunLogFileName); }, "pinglog.jsonl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(kAnnounceFileName);
        std::filesystem::remove_all(kRunLogFileName);
        test::WriteFile(kAnnounceFileName, announce);  // nothing announced yet: news for the news run
        c.spoil();
        const std::size_t before = server_.requestCount();
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-q", "--wait", "0"});
        const test::ProcessResult r = Cli(args);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
        EXPECT_EQ(server_.requestCount(), before + 1) << "the ping server was sent the blog before the run exited";
    }
    std::filesystem::remove_all(kAnnounceFileName);
    std::filesystem::remove_all(kRunLogFileName);
}

TEST_F(CliUnattendedTest, ADryRunLeavesTheFolderAsItFoundIt) {
    PythonPeer blog("announce_peer.py", {});
    ASSERT_EQ(Cli({"blogs", "add", blog.url("/blog/"), "Blog"}).status, 0);
    AddBlogOnly(page_.url("/"));  // its feed is looked for during the run
    for (bool oldLog : {false, true}) {
        SCOPED_TRACE(oldLog ? "a log due for rotation" : "no log yet");
        if (oldLog) test::WriteFile(kRunLogFileName, std::string(kRunLogRotateBytes + 10, '#') + "\n");
        const auto before = Listing();
        const std::string announce = test::ReadFile(kAnnounceFileName);
        const std::size_t pages = page_.requestCount();
        const test::ProcessResult r = Cli({"ping", "--changed", "--dry-run", "--wait", "0"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("would\t"), std::string::npos) << r.out;
        EXPECT_GT(page_.requestCount(), pages) << "the dry run did look for the unknown feed";
        EXPECT_EQ(Listing(), before) << "no file made, changed, rotated or left behind";
        EXPECT_EQ(test::ReadFile(kAnnounceFileName), announce);
        EXPECT_EQ(server_.requestCount(), 0u);
    }
}

TEST_F(CliUnattendedTest, ABlogWithoutAFeedIsToldOfEachTimeItIsLookedFor) {
    PythonPeer withFeed("announce_peer.py", {});
    ASSERT_EQ(Cli({"blogs", "add", withFeed.url("/blog/"), "With"}).status, 0);
    AddBlogOnly(page_.url("/"));
    AddBlogOnly("http://none.example/");
    ASSERT_EQ(Cli({"blogs", "set", "2", "--feed", "none"}).status, 0);

    const std::vector<std::string> quiet = {"ping", "--changed", "-q", "--wait", "0"};
    const test::ProcessResult first = Cli(quiet);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_NE(first.err.find(page_.url("/") + ": " + kNoFeed), std::string::npos) << "said under -q too\n" << first.err;
    EXPECT_NE(first.err.find("names no RSS or Atom feed"), std::string::npos) << first.err;
    EXPECT_EQ(first.err.find("none.example"), std::string::npos) << "a blog its user said has none is not nagged about";
    EXPECT_EQ(first.err.find(withFeed.url("/blog/")), std::string::npos);

    const std::size_t looks = page_.requestCount();
    const test::ProcessResult again = Cli(quiet);
    EXPECT_EQ(again.err, "") << "not looked for again within the day, so nothing new to say";
    EXPECT_EQ(page_.requestCount(), looks);

    const test::ProcessResult nextDay = Cli(quiet, "+2d");
    EXPECT_GT(page_.requestCount(), looks) << "looked for again a day later";
    EXPECT_NE(nextDay.err.find(kNoFeed), std::string::npos) << nextDay.err;

    // The list stays three columns on stdout; its warning is on stderr, every time.
    for (int call = 0; call < 2; ++call) {
        const test::ProcessResult list = Cli({"blogs"});
        EXPECT_EQ(list.status, 0) << list.err;
        EXPECT_EQ(list.out, "0\t" + withFeed.url("/blog/") + "\tWith\n1\t" + page_.url("/") + "\tBlog\n2\thttp://none.example/\tBlog\n");
        EXPECT_NE(list.err.find("blog 1 (" + page_.url("/") + "): " + kNoFeed), std::string::npos) << list.err;
        EXPECT_EQ(test::Lines(list.err).size(), 1u) << list.err;
    }
}

}  // namespace
}  // namespace corvalle
