// Nothing another machine sends reaches a terminal raw: peers on 127.0.0.1 answer with
// escape sequences, C1 controls, DEL, line ends, tabs and bytes that are not UTF-8, and
// every command that prints what they sent shows it as \xNN (U+FFFD for bad bytes),
// while the run log keeps the exact text.
#include "blog_list.h"
#include "folder.h"
#include "run_log.h"
#include "server_list.h"
#include "support/cli.h"
#include "support/loopback_server.h"
#include "support/refused_port.h"
#include "support/run_process.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace corvalle {
namespace {

using test::LoopbackServer;

const std::string kSite = "http://blog.example/";
// What a hub says on its first line; it retitles, clears and recolours a terminal.
const std::string kHubWords = "\x1b]0;owned\x07\x1b[2J\xc2\x9b" "31m\x7f" "gone";
// A ping server's fault message: C1 CSI, DEL, a tab, a forged line (XML carries no ESC).
const std::string kFaultXml =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
    "<member><name>flerror</name><value><boolean>1</boolean></value></member>"
    "<member><name>message</name><value>&#x9B;2J\x7f&#9;x&#13;&#10;ok\tforged 日本</value></member>"
    "</struct></value></param></params></methodResponse>";

// Where a terminal would act on a byte: any C0 control but the line feed (and the tab
// between fields, where `tabs` allows it), DEL, a C1 control, a byte that is not UTF-8.
::testing::AssertionResult NothingRaw(const std::string& printed, bool tabs) {
    for (std::size_t i = 0; i < printed.size(); ++i) {
        const auto c = static_cast<unsigned char>(printed[i]);
        const auto next = i + 1 < printed.size() ? static_cast<unsigned char>(printed[i + 1]) : 0;
        const bool raw = (c < 0x20 && c != '\n' && !(tabs && c == '\t')) || c == 0x7f || (c == 0xc2 && next >= 0x80 && next <= 0x9f) ||
                         c == 0xff || c == 0xfe;
        if (raw) return ::testing::AssertionFailure() << "raw byte " << int(c) << " at " << i << " in:\n" << printed;
    }
    return ::testing::AssertionSuccess();
}

class CliRemoteTextTest : public test::InWorkDir {
protected:
    LoopbackServer server_, brokenHub_, movedHub_;

    void SetUp() override {
        server_.Respond(LoopbackServer::Http(200, kFaultXml));
        brokenHub_.Respond(LoopbackServer::Http(500, kHubWords + "\r\nsecond line", "text/plain"));
        movedHub_.Respond("HTTP/1.1 302 Found\r\nLocation: http://x/\x1b]0;moved\x07\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
        BlogList blogs;
        ASSERT_FALSE(blogs.Add(kSite, "Blog"));
        ASSERT_TRUE(blogs.Save(kBlogFileName));
        test::WriteFile(kServerFileName, server_.url("/RPC2") + "\n");
        test::RefusedPort refusing;
        std::string gone = refusing.url("/feed.xml");
        // A feed set by hand that cannot be read now: the hubs kept from before are told.
        nlohmann::json entry{{"feed", gone},
                             {"feed_source", "set"},
                             {"hubs", {brokenHub_.url("/hub"), movedHub_.url("/hub")}}};
        test::WriteFile("announce.json", nlohmann::json{{"blogs", {{kSite, entry}}}}.dump(2) + "\n");
    }
    static test::ProcessResult Cli(const std::vector<std::string>& args) { return test::RunCli(args, 60); }
};

TEST_F(CliRemoteTextTest, PingLogAndHealthShowEveryControlWhileTheLogKeepsTheExactText) {
    const test::ProcessResult ping = Cli({"ping", "--wait", "0"});
    EXPECT_EQ(ping.status, 1) << ping.err;
    EXPECT_TRUE(NothingRaw(ping.out, true));
    EXPECT_TRUE(NothingRaw(ping.err, false));
    EXPECT_NE(ping.out.find("\\x1b]0;owned\\x07\\x1b[2J\\x9b31m\\x7fgone"), std::string::npos) << ping.out;
    EXPECT_NE(ping.out.find("\\x1b]0;moved\\x07"), std::string::npos) << "the hub's Location\n" << ping.out;
    EXPECT_NE(ping.out.find("\\x9b2J\\x7f\\x09x\\x0d\\x0aok\\x09forged 日本"), std::string::npos)
        << "a tab inside a field is shown, not turned into a column\n" << ping.out;
    for (const std::string& line : test::Lines(ping.out))
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << "five fields, whatever the peer sent: " << line;

    // The log holds exactly what came.
    const std::vector<RunLogEntry> logged = ReadLastRuns(1, kRunLogFileName).value();
    std::string details;
    for (const RunLogEntry& e : logged) details += e.result.detail + "\n";
    EXPECT_NE(details.find(kHubWords), std::string::npos) << details;
    EXPECT_NE(details.find("\x1b]0;moved\x07"), std::string::npos) << details;
    EXPECT_NE(details.find("\xc2\x9b" "2J\x7f\tx\r\nok\tforged 日本"), std::string::npos) << details;

    const test::ProcessResult json = Cli({"ping", "--wait", "0", "--json"});
    EXPECT_TRUE(NothingRaw(json.out, false));
    bool found = false;
    for (const std::string& line : test::Lines(json.out))
        found = found || nlohmann::json::parse(line)["detail"].get<std::string>().find(kHubWords) != std::string::npos;
    EXPECT_TRUE(found) << "JSON carries the exact text, escaped\n" << json.out;

    const test::ProcessResult log = Cli({"log", "--runs", "2"});
    EXPECT_EQ(log.status, 0) << log.err;
    EXPECT_TRUE(NothingRaw(log.out, true));
    EXPECT_NE(log.out.find("\\x1b]0;owned\\x07"), std::string::npos) << log.out;
    const test::ProcessResult logJson = Cli({"log", "--json"});
    EXPECT_TRUE(NothingRaw(logJson.out, false));
    EXPECT_NE(logJson.out.find("\\u001b]0;owned\\u0007\\u001b[2J\\u009b31m\\u007fgone"), std::string::npos) << logJson.out;

    const test::ProcessResult health = Cli({"servers", "--health"});
    EXPECT_EQ(health.status, 0) << health.err;
    EXPECT_TRUE(NothingRaw(health.out, true));
    EXPECT_NE(health.out.find("\\x1b]0;owned\\x07"), std::string::npos) << health.out;
    for (const std::string& line : test::Lines(health.out)) EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 5) << line;
}

TEST_F(CliRemoteTextTest, PagesAndFeedsAreShownSafelyByBlogsAndFeed) {
    // A page whose Content-Type retitles the terminal, and a feed whose ids hold controls.
    LoopbackServer page, feed;
    page.Respond(LoopbackServer::Http(200, "<html></html>", "text/\x1b[2kx\x07y"));
    feed.RespondBody("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>t</title>"
                     "<item><guid>id&#x9B;2J&#x7F;&#9;end</guid><link>http://blog.example/a\xc2\x85</link></item>"
                     "</channel></rss>",
                     200, "application/rss+xml");

    const test::ProcessResult add = Cli({"blogs", "add", page.url("/"), "Page"});
    EXPECT_EQ(add.status, 0) << add.err;
    EXPECT_TRUE(NothingRaw(add.out + add.err, false));
    EXPECT_NE(add.err.find("text/\\x1b[2kx\\x07y"), std::string::npos) << add.err;

    const test::ProcessResult discover = Cli({"blogs", "discover", "1"});
    EXPECT_TRUE(NothingRaw(discover.out, true));
    EXPECT_TRUE(NothingRaw(discover.err, false));
    EXPECT_NE(discover.out.find("text/\\x1b[2kx\\x07y"), std::string::npos) << discover.out;

    const test::ProcessResult shown = Cli({"feed", feed.url("/feed.xml")});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(NothingRaw(shown.out, true));
    EXPECT_NE(shown.out.find("id\\x9b2J\\x7f\\x09end\thttp://blog.example/a%c2%85\n"), std::string::npos) << shown.out;
    const test::ProcessResult json = Cli({"feed", feed.url("/feed.xml"), "--json"});
    EXPECT_TRUE(NothingRaw(json.out, false));
    EXPECT_EQ(nlohmann::json::parse(json.out)["items"][0]["id"], "id\xc2\x9b" "2J\x7f\tend");
}

}  // namespace
}  // namespace corvalle
