// Blogs that post to people's networks, through corvalle-cli as a timer runs it: the
// accounts' baseline is never posted, each new item goes to each account once ever and
// only once its page answers 200, a network's refusals end the run with the status a
// timer acts on, and the secret never shows in a file or an output.
#include "announce_file.h"
#include "folder.h"
#include "run_log.h"
#include "server_list.h"
#include "support/cli.h"
#include "support/loopback_server.h"
#include "support/python_peer.h"
#include "support/run_process.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

namespace corvalle {
namespace {

using test::PythonPeer;

// This is an XML-RPC reply with flerror set to false; the loopback ping server sends it to every
// request, so pings always succeed here.
const std::string kOkAnswer =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>flerror</name>"
    "<value><boolean>0</boolean></value></member></struct></value></param></params></methodResponse>";
// The token is distinctive so that searching files and outputs for it finds any leak.
const std::string kToken = "secret-token-5f1c";

// Without a session bus, secrets go to the 0600 file in the test's own HOME.
const test::Environment kNoBus = {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", ""}};

class SocialRunTest : public test::InWorkDir {
protected:
    test::LoopbackServer server_;  // the ping server
    PythonPeer blog_{"announce_peer.py", {}};

    // The ping list gets one CR LF line for the loopback server, and the blog is added first,
    // which makes it blog 0 for the "blogs set 0" calls below.
    void SetUp() override {
        server_.RespondBody(kOkAnswer);
        test::WriteFile(kServerFileName, server_.url("/RPC2") + "\r\n");
        ASSERT_EQ(Cli({"blogs", "add", blog_.url("/blog/"), "Blog"}).status, 0);
    }
    // Each run gets -C pointing at the test folder, stdin input, a limit of 60 and the kNoBus
    // environment. When clockAhead is set, the same command runs under faketime with -f, so "+3d"
    // makes the program see a clock three days ahead.
    static test::ProcessResult Cli(std::vector<std::string> args, const std::string& input = "",
                                   const std::string& clockAhead = "") {
        std::vector<std::string> all = {"-C", std::filesystem::current_path().string()};
        all.insert(all.end(), args.begin(), args.end());
        if (clockAhead.empty()) return test::RunProcessWithInput(CORVALLE_CLI_PATH, all, input, 60, kNoBus);
        // The faketime arguments go in front, so faketime receives its offset and the program path
        // before the program's own arguments.
        all.insert(all.begin(), {"-f", clockAhead, CORVALLE_CLI_PATH});
        return test::RunProcessWithInput("/usr/bin/faketime", all, input, 60, kNoBus);
    }
    // The account's URL is built from the peer's port. The token is fed on standard input followed
    // by a newline, never as an argument, and the account is then attached to blog 0.
    void AddMastodon(const PythonPeer& instance, const std::string& token = kToken) {
        const std::string url = "http://127.0.0.1:" + std::to_string(instance.port());
        const test::ProcessResult added = Cli({"accounts", "add", "mastodon", "masto", "--instance", url}, token + "\n");
        ASSERT_EQ(added.status, 0) << added.err;
        const test::ProcessResult attached = Cli({"blogs", "set", "0", "--post-to", "masto"});
        ASSERT_EQ(attached.status, 0) << attached.err;
    }
    // Each entry is dated a minute in the past, under the blog's path.
    void Publish(const std::string& name) { test::PublishEntry(blog_, "/blog/2026/12/" + name, std::time(nullptr) - 60); }
    static std::vector<RunLogEntry> LinesOf(TargetKind kind) {
        // Only the last run is read; value() throws if the log cannot be read, which fails the
        // test.
        std::vector<RunLogEntry> lines, logged = ReadLastRuns(1, kRunLogFileName).value();
        for (RunLogEntry& e : logged)
            if (e.result.kind == kind) lines.push_back(std::move(e));
        return lines;
    }
};

// With a 30-character limit and the link counted as 23, the title and its space must fit in the 7
// that remain. The peer also fails the first status request, to test a retry.
TEST_F(SocialRunTest, EachNewItemIsPostedOnceAndTheBaselineNever) {
    // 30 characters: the link (far longer) counts as 23, so the title is cut to fit.
    PythonPeer instance("mastodon_peer.py", {"--token", kToken, "--max-characters", "30", "--fail-first", "1"});
    AddMastodon(instance);
    const test::ProcessResult shown = Cli({"blogs", "show", "0"});
    EXPECT_NE(shown.out.find("post_to\tmasto\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("post_template\t{title} {link}\n"), std::string::npos) << shown.out;

    // The items there when the account was attached are its baseline.
    const test::ProcessResult first = Cli({"ping", "--changed", "--wait", "0"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(LinesOf(TargetKind::Mastodon).empty()) << first.out;

    Publish("third.html");
    const test::ProcessResult dry = Cli({"ping", "--changed", "--dry-run", "--wait", "0"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    const std::string link = blog_.url("/blog/2026/12/third.html");
    const std::string would = "would\tmasto\t" + blog_.url("/blog/") + "\twould post: ";
    const std::size_t at = dry.out.find(would);
    ASSERT_NE(at, std::string::npos) << dry.out;
    // The post text runs from just after the "would post: " prefix to the next tab.
    const std::string text = dry.out.substr(at + would.size(), dry.out.find('\t', at + would.size()) - at - would.size());
    EXPECT_EQ(text, "Post\u2026 " + link) << "the title cut by graphemes, the link whole";
    EXPECT_TRUE(instance.CallsOf("status", 1, 0.5).empty()) << "a dry run posts nothing";

    // The instance fails for now: the item stays for the next run, which posts it.
    const test::ProcessResult failed = Cli({"ping", "--changed", "--wait", "0"});
    // A failure at the instance ends the run with 75, not 1, and the item stays pending for the
    // next run.
    EXPECT_EQ(failed.status, 75) << failed.out << failed.err;
    // --min-interval 0 lets this run follow straight after the failed one.
    const test::ProcessResult posted = Cli({"ping", "--changed", "--wait", "0", "--min-interval", "0"});
    EXPECT_EQ(posted.status, 0) << posted.out << posted.err;
    const auto calls = instance.CallsOf("status", 2);
    ASSERT_EQ(calls.size(), 2u);
    // Each recorded call is the HTTP status, a tab, the key part, a tab and the posted text. The
    // first call got 503 and the retry got 200.
    EXPECT_EQ(calls[0].substr(0, 4), "503\t");
    EXPECT_EQ(calls[1].substr(0, 4), "200\t") << "over the instance's limit: " << calls[1];
    EXPECT_EQ(calls[1].substr(calls[1].rfind('\t') + 1), text) << "the dry run showed the exact text";
    // With the status and the text removed, the two records must match, so the retry reuses the
    // key of the first try.
    EXPECT_EQ(calls[0].substr(0, calls[0].rfind('\t')).substr(4), calls[1].substr(0, calls[1].rfind('\t')).substr(4))
        << "both tries carry one Idempotency-Key";
    const auto lines = LinesOf(TargetKind::Mastodon);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].result.status, PingStatus::Ok);
    EXPECT_EQ(lines[0].result.server, "masto");
    EXPECT_EQ(lines[0].result.detail, "http://127.0.0.1/@alice/101") << "an ok line's detail is the new post";

    // Once ever: the next runs post nothing, a plain one included.
    EXPECT_EQ(Cli({"ping", "--changed", "--wait", "0", "--min-interval", "0"}).status, 0);
    EXPECT_EQ(Cli({"ping", "--wait", "0"}).status, 0);
    // There are still only two status calls after two more runs, one without --changed, so the
    // item is never posted again.
    EXPECT_EQ(instance.CallsOf("status", 3, 0.5).size(), 2u) << "posted twice";

    // The secret is in the 0600 credentials file only.
    for (const char* file : {kAnnounceFileName, kRunLogFileName}) {
        EXPECT_EQ(test::ReadFile(file).find(kToken), std::string::npos) << file;
    }
    for (const auto& out : {first, dry, failed, posted, shown})
        EXPECT_EQ((out.out + out.err).find(kToken), std::string::npos);
}

TEST_F(SocialRunTest, AnItemWaitsForItsPageAndIsGivenUpAfterTwoDays) {
    PythonPeer instance("mastodon_peer.py", {"--token", kToken});
    AddMastodon(instance);
    // Telling the blog peer "missing" makes it answer non-200 for the new page, so the post has to
    // wait.
    ASSERT_EQ(test::RunProcess("/usr/bin/python3", {"-c", "import urllib.request as u; u.urlopen(u.Request('" +
                                                              blog_.url("/control/pages") + "', data=b'missing'))"})
                  .status,
              0);
    Publish("draft.html");
    const test::ProcessResult waiting = Cli({"ping", "--changed", "--wait", "0"});
    EXPECT_EQ(waiting.status, 0) << "a page not there yet is no failure: " << waiting.err;
    EXPECT_NE(waiting.out.find("waits until its page answers 200"), std::string::npos) << waiting.out;
    EXPECT_TRUE(instance.CallsOf("status", 1, 0.5).empty());
    // The ping server still got its one request: only the post waits for the page, not the ping.
    EXPECT_EQ(server_.requestCount(), 1u) << "pings are not held back";

    // Three days ahead is past the two-day limit, so the waiting item is dropped for both people
    // and IndexNow.
    const test::ProcessResult gaveUp = Cli({"ping", "--changed", "--wait", "0"}, "", "+3d");
    EXPECT_NE(gaveUp.out.find("is given up for people and IndexNow"), std::string::npos) << gaveUp.out;
    // Given up is for good: the page answering later does not bring it back.
    ASSERT_EQ(test::RunProcess("/usr/bin/python3", {"-c", "import urllib.request as u; u.urlopen(u.Request('" +
                                                              blog_.url("/control/pages") + "', data=b'ok'))"})
                  .status,
              0);
    // Even once the page answers, no status call is made: giving up is permanent.
    EXPECT_EQ(Cli({"ping", "--changed", "--wait", "0", "--min-interval", "0"}, "", "+3d").status, 0);
    EXPECT_TRUE(instance.CallsOf("status", 1, 0.5).empty());
}

TEST_F(SocialRunTest, ARateLimitWaitsWithoutSleepingAndARefusedTokenSaysWhatToDo) {
    {
        // With --rate-limit-after 0 the instance refuses from the very first status call.
        PythonPeer instance("mastodon_peer.py", {"--token", kToken, "--rate-limit-after", "0"});
        AddMastodon(instance);
        Publish("fourth.html");
        const test::ProcessResult limited = Cli({"ping", "--changed", "--wait", "0"});
        // A rate limit counts as a temporary failure and gives 75; the log line records
        // FailureCode::RateLimited.
        EXPECT_EQ(limited.status, 75) << limited.err;
        const auto lines = LinesOf(TargetKind::Mastodon);
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_TRUE(lines[0].result.failure);
        EXPECT_EQ(lines[0].result.failure->code, FailureCode::RateLimited);
        // The wait is kept: the next run does not ask the instance until it is over.
        const test::ProcessResult next = Cli({"ping", "--changed", "--wait", "0", "--min-interval", "0"});
        EXPECT_NE(next.out.find("masto waits until"), std::string::npos) << next.out;
        // Only the first call reached the instance: the next run kept the recorded wait and did
        // not ask again.
        EXPECT_EQ(instance.CallsOf("status", 2, 0.5).size(), 1u);
    }
    PythonPeer instance("mastodon_peer.py", {"--token", "another-token"});
    const std::string url = "http://127.0.0.1:" + std::to_string(instance.port());
    ASSERT_EQ(Cli({"accounts", "remove", "masto"}).status, 0);
    // The account is re-added with kToken, but this instance only accepts "another-token", so the
    // post is refused.
    ASSERT_EQ(Cli({"accounts", "add", "mastodon", "masto", "--instance", url}, kToken + "\n").status, 0);
    const test::ProcessResult refused = Cli({"ping", "--changed", "--wait", "0", "--min-interval", "0"}, "", "+2d");
    // A refused token ends with 1, not 75, and the output names the command that tests the
    // account, without showing the token.
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_NE((refused.out + refused.err).find("corvalle-cli accounts test masto"), std::string::npos)
        << refused.out << refused.err;
    EXPECT_EQ((refused.out + refused.err).find(kToken), std::string::npos);
}

// IndexNow is told of a new page only once it answers 200, like people.
TEST_F(SocialRunTest, IndexNowWaitsForANewPageToAnswer) {
    // The IndexNow endpoint is pointed at the blog peer, so its calls are recorded with the
    // blog's.
    ASSERT_EQ(Cli({"blogs", "set", "0", "--indexnow-key", "corvalle-test-key"}).status, 0);
    ASSERT_EQ(Cli({"config", "indexnow.endpoint", blog_.url("/indexnow")}).status, 0);
    // This first run submits the pages already there, giving the one IndexNow call checked next.
    ASSERT_EQ(Cli({"ping", "--changed", "--wait", "0"}).status, 0);  // what is there already
    ASSERT_EQ(blog_.CallsOf("indexnow", 1).size(), 1u);
    ASSERT_EQ(test::RunProcess("/usr/bin/python3", {"-c", "import urllib.request as u; u.urlopen(u.Request('" +
                                                              blog_.url("/control/pages") + "', data=b'missing'))"})
                  .status,
              0);
    Publish("fifth.html");
    const std::string link = blog_.url("/blog/2026/12/fifth.html");
    const test::ProcessResult held = Cli({"ping", "--changed", "--wait", "0", "--min-interval", "0"});
    EXPECT_EQ(held.status, 0) << held.err;
    EXPECT_NE(held.out.find("IndexNow: " + link + " waits until its page answers 200"), std::string::npos) << held.out;
    // While the page is missing, no second submission is made.
    EXPECT_EQ(blog_.CallsOf("indexnow", 2, 0.5).size(), 1u) << "submitted before its page answered";

    ASSERT_EQ(test::RunProcess("/usr/bin/python3", {"-c", "import urllib.request as u; u.urlopen(u.Request('" +
                                                              blog_.url("/control/pages") + "', data=b'ok'))"})
                  .status,
              0);
    const test::ProcessResult sent = Cli({"ping", "--changed", "--wait", "0", "--min-interval", "0"});
    EXPECT_EQ(sent.status, 0) << sent.err;
    // Once the page answers 200, the next run makes the second submission, and it carries the new
    // link.
    const auto submissions = blog_.CallsOf("indexnow", 2);
    ASSERT_EQ(submissions.size(), 2u);
    EXPECT_NE(submissions[1].find(link), std::string::npos) << submissions[1];
}

}  // namespace
}  // namespace corvalle
