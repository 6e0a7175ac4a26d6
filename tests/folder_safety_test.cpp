// Nothing in the working folder can hang a run or lose the log: something else in the
// place of a file is refused at once and never saved over, two runs never share a
// folder, and the log stays readable whatever was written to it before.
#include "blog_list.h"
#include "folder.h"
#include "folder_run.h"
#include "ping_run.h"
#include "run_log.h"
#include "server_list.h"
#include "support/cli.h"
#include "support/fake_window.h"
#include "support/loopback_server.h"
#include "support/no_feeds.h"
#include "support/run_process.h"
#include "support/work_dir.h"
#include "toolinfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace corvalle {
namespace {

using test::LoopbackServer;
using test::Lines;

// A methodResponse whose flerror is false; the loopback server answers each request with it.
const std::string kXmlOk =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
    "<member><name>flerror</name><value><boolean>0</boolean></value></member>"
    "</struct></value></param></params></methodResponse>";

// lstat looks at the path itself, so the check passes only while the FIFO the test made still
// stands there.
bool IsPipe(const char* path) {
    struct stat info {};
    return ::lstat(path, &info) == 0 && S_ISFIFO(info.st_mode);
}

class FolderSafetyTest : public test::InWorkDir {
protected:
    LoopbackServer server_;

    // Gives every command a working folder: one blog, a server list pointing at the loopback
    // server, and WriteNoFeeds for that blog.
    void SetUp() override {
        server_.RespondBody(kXmlOk);
        BlogList blogs;
        ASSERT_FALSE(blogs.Add("http://blog.example/", "Blog"));
        ASSERT_TRUE(blogs.Save(kBlogFileName));
        test::WriteFile(kServerFileName, server_.url("/RPC2") + "\n");
        test::WriteNoFeeds({"http://blog.example/"});
    }
    static test::ProcessResult Cli(const std::vector<std::string>& args) {
        return test::RunCli(args, 60);
    }
};

TEST_F(FolderSafetyTest, ANamedPipeInPlaceOfAnyFileIsRefusedAtOnceAndKept) {
    struct Case {
        const char* file;
        std::vector<std::string> command;
        int status;  // the command's exit status
        // An empty string is found at 0 in any stderr, so for that case only the exit status is
        // checked.
        const char* says;  // what its stderr names
    } cases[] = {
        {kBlogFileName, {"blogs"}, 1, "rssdata.dat"},
        {kBlogFileName, {"blogs", "add", "http://new.example/", "New"}, 1, "rssdata.dat"},
        {kBlogFileName, {"ping", "--wait", "0"}, 1, "rssdata.dat"},
        {kServerFileName, {"servers"}, 1, "ping.txt"},
        {kServerFileName, {"ping", "--wait", "0"}, 1, "ping.txt"},
        {kToolInfoFileName, {"toolinfo", "show"}, 1, ""},
        {kToolInfoFileName, {"toolinfo", "create", "--title", "T", "--start-page", "about:blank"}, 1, "toolinfo.dat"},
        {"TempHtml.txt", {"send", "--server", server_.url("/RPC2"), "--site", "http://b/", "--title", "t"}, 1, "TempHtml.txt"},
        {kRunLogFileName, {"log"}, 1, "pinglog.jsonl"},
        {kRunLogFileName, {"servers", "--health"}, 1, "pinglog.jsonl"},
        // Pinging goes on without a log it cannot write, says why, and exits 1.
        {kRunLogFileName, {"ping", "--wait", "0"}, 1, "pinglog.jsonl"},
        {"pinglog.jsonl.1", {"log", "--runs", "5"}, 1, "pinglog.jsonl.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.command[0]);
        // Keeps the fixture's file so it can be restored after the FIFO. An absent or empty file
        // is left absent afterwards.
        const std::string saved = std::filesystem::exists(c.file) ? test::ReadFile(c.file) : std::string();
        std::filesystem::remove(c.file);
        ASSERT_EQ(::mkfifo(c.file, 0644), 0);
        const test::ProcessResult r = Cli(c.command);
        // A run that waits on the pipe would time out instead of exiting.
        EXPECT_FALSE(r.timedOut) << "opening a pipe that nobody writes waits forever: it is refused instead";
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(IsPipe(c.file)) << "never saved over";
        std::filesystem::remove(c.file);
        if (!saved.empty()) test::WriteFile(c.file, saved);
    }
}

TEST_F(FolderSafetyTest, AWindowRunAndACommandLineRunNeverShareTheFolderNorLoseTheOlderLog) {
    // A log past the rotation size, and an older one that a second rotation would lose.
    test::WriteFile(kRunLogFileName, std::string(kRunLogRotateBytes + 10, '#') + "\n");
    test::WriteFile("pinglog.jsonl.1", "older\n");
    test::FakeWindow window;
    test::FakeTimer timer;
    window.AddBlog("http://blog.example/", "Blog");
    window.wait = true;
    // With the fake window set to wait, OnPing leaves the run busy, holding the folder while the
    // CLI tries to ping.
    PingRun run(Folder("."), window, timer);
    run.OnPing();
    ASSERT_FALSE(run.idle());
    EXPECT_EQ(test::ReadFile("pinglog.jsonl.1").size(), kRunLogRotateBytes + 11) << "rotated once, under the lock";

    const test::ProcessResult refused = Cli({"ping", "--wait", "0"});
    // Exit status 2 marks a run refused because another run is in progress, unlike the 1 of the
    // other failures.
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("another ping run is in progress"), std::string::npos) << refused.err;
    EXPECT_EQ(test::ReadFile("pinglog.jsonl.1").size(), kRunLogRotateBytes + 11) << "the refused run rotated nothing";

    // The timer ends the window's run, which lets the next CLI run take the folder.
    run.OnTimer(kRunTimerId);
    ASSERT_TRUE(run.idle());
    const test::ProcessResult after = Cli({"ping", "--wait", "0"});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(test::ReadFile("pinglog.jsonl.1").size(), kRunLogRotateBytes + 11);
    // Each run gives a heading and one line per blog, so two runs with one blog give 4 lines.
    EXPECT_EQ(Lines(Cli({"log", "--runs", "2"}).out).size(), 4u) << "both runs are in the log";
}

TEST_F(FolderSafetyTest, ARunAfterATornLineWritesLinesThatAllParse) {
    // The torn line has no newline, so the next run must begin its own line for every line to
    // parse.
    test::WriteFile(kRunLogFileName, "{\"time\":\"2026-12-12T10:00:00Z\",\"run\":\"cut sh");  // a full disk cut it
    const test::ProcessResult r = Cli({"ping", "--wait", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(test::ReadFile(kRunLogFileName));
    // The torn line plus the one new line; only the second is expected to parse.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(nlohmann::json::parse(lines[1], nullptr, false).is_object()) << lines[1];
    const test::ProcessResult log = Cli({"log"});
    EXPECT_EQ(log.status, 0) << log.err;
    // The torn line is not shown, so only the new run appears.
    EXPECT_EQ(Lines(log.out).size(), 2u) << log.out;  // the run's heading and its line
}

TEST_F(FolderSafetyTest, LogJsonIsValidWhateverBytesTheLogHolds) {
    // Several fields hold bytes that are not valid UTF-8; the --json output must still parse as
    // JSON.
    const std::string line =
        std::string("{\"time\":\"2026-12-12T10:00:00Z\",\"run\":\"r\",\"via\":\"cli\",\"status\":\"ok\",") +
        "\"server\":\"http://s/\xff\",\"site\":\"http://b/\xe6\x97\",\"title\":\"\x93\xfa\x96\x7b\",\"http_status\":200," +
        "\"detail\":\"\xed\xa0\x80 \xc0\xaf\"}\n";
    test::WriteFile(kRunLogFileName, line);
    const test::ProcessResult r = Cli({"log", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> out = Lines(r.out);
    ASSERT_EQ(out.size(), 1u) << "a line with bad bytes is still read";
    const nlohmann::json parsed = nlohmann::json::parse(out[0], nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << out[0];
    // The stray byte in the server URL comes out as U+FFFD, so the output stays valid UTF-8.
    EXPECT_EQ(parsed["server"], "http://s/\xEF\xBF\xBD");
    EXPECT_EQ(parsed["status"], "ok");
}

}  // namespace
}  // namespace corvalle
