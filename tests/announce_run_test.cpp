// corvalle-cli ping announcing a blog everywhere it is heard, against real peers on
// 127.0.0.1: Python's xmlrpc.server with both methods and with the classic one only, a
// blog whose feed names a hub, the hub, and an IndexNow endpoint.
#include "blog_sender.h"
#include "folder.h"
#include "codepage.h"
#include "ping_request.h"
#include "ping_run.h"
#include "run_log.h"
#include "server_list.h"
#include "support/cli.h"
#include "support/fake_window.h"
#include "support/loopback_server.h"
#include "support/python_peer.h"
#include "support/run_process.h"
#include "support/work_dir.h"
#include "title_encoding.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace corvalle {
namespace {

using nlohmann::json;
using test::PythonPeer;

const std::string kKey = "corvalle-test-key";
const std::string kTitle = "日記 & <メモ>";

struct Ran {
    int status;
    std::vector<json> lines;
    std::string err;
    // Returns a pointer into `lines` for the first line whose "kind" matches, or null if none
    // does. A line without "kind" counts as the empty string. The pointer is valid only while this
    // Ran lives.
    const json* Kind(const std::string& kind) const {
        for (const json& line : lines)
            if (line.value("kind", "") == kind) return &line;
        return nullptr;
    }
};

class AnnounceRunTest : public test::InWorkDir {
protected:
    // Both servers run the same script; classic_ differs only by the "ping-only" argument. In the
    // first test, both_ takes extendedPing and classic_ answers it with a fault.
    PythonPeer both_{"ping_server.py", {"ok"}};
    PythonPeer classic_{"ping_server.py", {"ok", "ping-only"}};

    static test::ProcessResult Cli(const std::vector<std::string>& args) {
        return test::RunCli(args, 60);
    }
    // A blog on `peer`, found by blogs add, with the IndexNow key and endpoint set.
    void AddBlog(const PythonPeer& peer, const std::vector<std::string>& keyLocation = {}) {
        // Writes the server list fresh on every call, with both_ first and classic_ second,
        // whatever `peer` is. That order is why a run's second line is the extendedPing to both_
        // and its third the classic ping to classic_.
        test::WriteFile(kServerFileName, both_.url("/RPC2") + "\r\n" + classic_.url("/RPC2") + "\r\n");
        // An ASSERT inside this void helper ends only the helper, not the test. After a failed
        // step, the caller still runs Ping and fails on its own checks.
        const test::ProcessResult added = Cli({"blogs", "add", peer.url("/blog/"), kTitle});
        ASSERT_EQ(added.status, 0) << added.err;
        // Index 0 is the blog just added. The tests that call AddBlog more than once remove the
        // blog file first, so the list never holds an earlier blog.
        std::vector<std::string> set = {"blogs", "set", "0", "--indexnow-key", kKey};
        // Extra options go after the key, e.g. "--indexnow-key-location" with a URL.
        set.insert(set.end(), keyLocation.begin(), keyLocation.end());
        ASSERT_EQ(Cli(set).status, 0);
        // Points IndexNow at the same peer that serves the blog, so one process records the hub,
        // key-file and submission calls together.
        ASSERT_EQ(Cli({"config", "indexnow.endpoint", peer.url("/indexnow")}).status, 0);
    }
    static Ran Ping() {
        // With --json, each line of stdout must be one JSON object. json::parse throws on any
        // other line, and the throw fails the test.
        const test::ProcessResult r = Cli({"ping", "--wait", "0", "--json"});
        Ran ran{r.status, {}, r.err};
        for (const std::string& line : test::Lines(r.out)) ran.lines.push_back(json::parse(line));
        return ran;
    }
    // The calls `peer` reported of the kind `what` ("hub", "indexnow", "keyfile"), once
    // there are `atLeast` of them (or a moment has passed).
    static std::vector<std::string> Calls(PythonPeer& peer, std::size_t atLeast, const std::string& what) {
        // When no calls are expected (atLeast 0), the wait is short, because it can only run out.
        // Otherwise the longer wait ends as soon as `atLeast` calls have arrived.
        return peer.CallsOf(what, atLeast, atLeast == 0 ? 0.3 : 5);
    }
};

TEST_F(AnnounceRunTest, OneRunReachesEveryServerWithTheFeedTheHubAndIndexNow) {
    PythonPeer blog("announce_peer.py", {});
    AddBlog(blog);
    const Ran ran = Ping();
    EXPECT_EQ(ran.status, 0) << ran.err;
    // The order is fixed: the feed read, both_, classic_, the hub, then IndexNow.
    ASSERT_EQ(ran.lines.size(), 5u) << "the feed read, two servers, the hub, IndexNow";
    const std::string site = blog.url("/blog/"), feed = blog.url("/blog/feed.xml");

    const json& read = ran.lines[0];
    EXPECT_EQ(read["kind"], "feed");
    EXPECT_EQ(read["status"], "ok");
    EXPECT_EQ(read["server"], feed);

    // The server that knows extendedPing has the four strings, the name as plain text.
    EXPECT_EQ(ran.lines[1]["kind"], "extendedPing");
    EXPECT_EQ(ran.lines[1]["status"], "ok");
    // Each recorded call is the method name and its parameters joined by tabs: the title, the site
    // twice, then the feed URL.
    EXPECT_EQ(both_.ReadCalls(1), (std::vector<std::string>{"extendedPing\t" + kTitle + "\t" + site + "\t" + site + "\t" + feed}));
    // The one that does not refuses it and takes the classic ping: one target, one ok.
    EXPECT_EQ(ran.lines[2]["kind"], "ping");
    EXPECT_EQ(ran.lines[2]["status"], "ok");
    // The classic ping's detail keeps the text of the refused extendedPing, so a log line shows
    // why the fallback happened.
    EXPECT_NE(ran.lines[2]["detail"].get<std::string>().find("(after extendedPing: XML-RPC fault"), std::string::npos)
        << ran.lines[2]["detail"];
    // classic_ must get the title as EncodeTitle of its CP932 form, unlike the plain text sent
    // with extendedPing. The optional is dereferenced, so kTitle must convert.
    EXPECT_EQ(classic_.ReadCalls(1), (std::vector<std::string>{EncodeTitle(*Utf8ToCp932(kTitle)) + "\t" + site}));

    EXPECT_EQ(ran.lines[3]["kind"], "websub");
    EXPECT_EQ(ran.lines[3]["status"], "ok");
    EXPECT_EQ(ran.lines[4]["kind"], "indexnow");
    EXPECT_EQ(ran.lines[4]["status"], "ok") << ran.lines[4]["detail"];
    EXPECT_NE(ran.err.find("5 targets: 5 ok"), std::string::npos) << ran.err;

    // The hub gets a form-encoded publish whose hub.url is the feed URL, percent-encoded. The port
    // is built from blog.port() because the peer listens on a port chosen at run time.
    EXPECT_EQ(Calls(blog, 1, "hub"), std::vector<std::string>{"hub.mode=publish&hub.url=" +
                                                                 std::string("http%3A%2F%2F127.0.0.1%3A") +
                                                                 std::to_string(blog.port()) + "%2Fblog%2Ffeed.xml"});
    // No key location is set here, so the key file is checked at the host's root as "/<key>.txt".
    EXPECT_EQ(Calls(blog, 1, "keyfile"), std::vector<std::string>{"/" + kKey + ".txt"});
    const std::vector<std::string> submitted = Calls(blog, 1, "indexnow");
    ASSERT_EQ(submitted.size(), 1u);
    const json batch = json::parse(submitted[0]);
    EXPECT_EQ(batch["key"], kKey);
    // JSON array equality depends on order, so the submitted URLs must come in exactly this order.
    // The last URL is outside /blog/, which shows the whole host is covered.
    EXPECT_EQ(batch["urlList"], (json{blog.url("/blog/2026/12/second.html"), blog.url("/blog/2026/12/first.html"),
                                      blog.url("/other/page.html")}))
        << "every URL on the host, none dated in the future";

    // A second run sends nothing new to IndexNow, and checks the key no more.
    const Ran again = Ping();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(again.Kind("indexnow")) << "a second run resubmits nothing";
    // This waits for a second key-file request, which never comes. The wait runs out and still
    // finds only the first check.
    EXPECT_EQ(Calls(blog, 2, "keyfile").size(), 1u) << "the key was checked once";
}

TEST_F(AnnounceRunTest, OnlyUrlsUnderTheKeyFolderGoToIndexNow) {
    PythonPeer blog("announce_peer.py", {});
    // The key file sits under /blog/, so IndexNow gets only URLs under /blog/. The /other/ page
    // that the first test submits is left out.
    AddBlog(blog, {"--indexnow-key-location", blog.url("/blog/" + kKey + ".txt")});
    const Ran ran = Ping();
    ASSERT_TRUE(ran.Kind("indexnow"));
    const std::vector<std::string> submitted = Calls(blog, 1, "indexnow");
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(json::parse(submitted[0])["urlList"],
              (json{blog.url("/blog/2026/12/second.html"), blog.url("/blog/2026/12/first.html")}));
}

TEST_F(AnnounceRunTest, AMissingOrWrongKeyFileSaysWhatToPublishWhereAndSubmitsNothing) {
    for (const char* keyFile : {"missing", "wrong"}) {
        SCOPED_TRACE(keyFile);
        // Removing the state and blog files makes each iteration start as if nothing had run
        // before: no key checked, nothing submitted, and the blog back at index 0.
        std::filesystem::remove("announce.json");
        std::filesystem::remove(kBlogFileName);
        // A new peer per iteration listens on its own port, so the expected key URL is rebuilt
        // from this peer.
        PythonPeer blog("announce_peer.py", {"--key-file", keyFile});
        AddBlog(blog);
        const Ran ran = Ping();
        EXPECT_EQ(ran.status, 1);
        const json* line = ran.Kind("indexnow");
        ASSERT_TRUE(line);
        EXPECT_EQ((*line)["status"], "error");
        // The detail must name both the key and the root URL "/<key>.txt" where the file belongs.
        EXPECT_NE((*line)["detail"].get<std::string>().find("publish a file holding only the key " + kKey + " at " +
                                                             blog.url("/" + kKey + ".txt")),
                  std::string::npos)
            << (*line)["detail"];
        // atLeast 0 uses the short wait, confirming that no submission arrived.
        EXPECT_TRUE(Calls(blog, 0, "indexnow").empty()) << "no submission without the key file";
    }
}

TEST_F(AnnounceRunTest, EachAnswerOfTheEndpointAndOfTheHub) {
    struct Case {
        std::vector<std::string> peer;
        std::string kind, status;
        std::string code;  // a failure's stable code, or what an ok line notes
        int exitStatus;  // 75: it may pass by itself, so a timer tries again
        bool nextRunSkipsIndexNow = false;
    } cases[] = {
        {{"--indexnow", "202"}, "indexnow", "ok", "accepted", 0},
        {{"--indexnow", "400"}, "indexnow", "fault", "bad-request", 1},
        {{"--indexnow", "403"}, "indexnow", "fault", "key-refused", 1},
        {{"--indexnow", "422"}, "indexnow", "fault", "unprocessable", 1},
        {{"--indexnow", "503"}, "indexnow", "fault", "http-status", 75},
        {{"--indexnow", "429", "--retry-after", "3600"}, "indexnow", "fault", "rate-limited", 75, true},
        {{"--indexnow", "429"}, "indexnow", "fault", "rate-limited", 75, true},
        {{"--hub", "redirect"}, "websub", "error", "hub-moved", 1},
        {{"--hub", "broken"}, "websub", "fault", "http-status", 75},
    };
    for (const Case& c : cases) {
        // Both 429 cases trace as "429"; a failure's order in the output tells them apart.
        SCOPED_TRACE(c.peer[1]);
        std::filesystem::remove("announce.json");
        std::filesystem::remove(kBlogFileName);
        PythonPeer blog("announce_peer.py", c.peer);
        AddBlog(blog);
        const Ran ran = Ping();
        const json* line = ran.Kind(c.kind);
        ASSERT_TRUE(line);
        EXPECT_EQ((*line)["status"], c.status);
        // An ok line carries its word under "note" and a failure under "code". value() returns ""
        // when the field is absent, so a missing field fails the comparison.
        EXPECT_EQ(line->value(c.status == "ok" ? "note" : "code", ""), c.code) << *line;
        if (c.code == "hub-moved") {
            // rfind with position 0 tests for a prefix: the location must start with the loopback
            // URL.
            EXPECT_EQ(line->value("location", "").rfind("http://127.0.0.1:", 0), 0u) << *line;
        }
        EXPECT_EQ(ran.status, c.exitStatus) << ran.err;
        // After a rate limit, a plain run (no --json) prints the wait. Asking for two submissions
        // then runs out of time, leaving only the first.
        if (c.nextRunSkipsIndexNow) {
            const test::ProcessResult next = Cli({"ping", "--wait", "0"});
            EXPECT_NE(next.out.find("IndexNow waits until"), std::string::npos) << next.out;
            EXPECT_EQ(Calls(blog, 2, "indexnow").size(), 1u) << "nothing more until the time it named";
        }
    }
}

// The window's path gives the same lines as the command line's, but for `via`.
TEST_F(AnnounceRunTest, TheWindowAndTheCommandLineLogTheSameLines) {
    PythonPeer blog("announce_peer.py", {});
    AddBlog(blog);
    // The state is taken before the CLI run. The window run then starts from the same point and
    // does not skip IndexNow for URLs the CLI already submitted.
    const std::string fresh = test::ReadFile("announce.json");
    ASSERT_EQ(Ping().status, 0);
    test::WriteFile("announce.json", fresh);  // the same starting point for the window

    test::FakeWindow window;
    test::FakeTimer timer;
    ASSERT_TRUE(window.blogs.Load(kBlogFileName));
    // One flag per loaded blog, all cleared.
    window.selected.assign(window.blogs.size(), false);
    PingRun run(Folder("."), window, timer);
    // OnPing starts the run, and the run goes on only through timer ticks. The loop fires the
    // run's timer until the run stops arming it, which stands in for the window's message loop.
    run.OnPing();
    while (timer.armed) run.OnTimer(kRunTimerId);

    // The last two runs in the log: the CLI's, then the window's.
    const std::vector<RunLogEntry> runs = ReadLastRuns(2, kRunLogFileName).value();
    std::vector<std::string> cli, win;
    for (const RunLogEntry& e : runs) {
        RunLogEntry same = e;
        // The time, run id and via differ between the two runs by nature. Blanking them leaves
        // only the lines' content to compare.
        same.time = same.run = same.via = "";
        (e.via == "cli" ? cli : win).push_back(RunLogLine(same));
    }
    // Five lines each, as in the first test, so equality means every target was logged alike.
    ASSERT_EQ(cli.size(), 5u);
    EXPECT_EQ(win, cli);
}

// The classic ping after a refused extendedPing goes out byte for byte as ever.
TEST(Fallback, TheClassicPingAfterARefusalIsTheUsualOne) {
    test::WorkDir dir;
    test::LoopbackServer server;
    // The first answer, a fault, goes to the extendedPing. The second, flerror false, goes to the
    // classic ping that follows it.
    server.QueueResponse(test::LoopbackServer::Http(
        200, "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>faultCode</name><value><int>-32601"
             "</int></value></member><member><name>faultString</name><value>no such method</value></member></struct>"
             "</value></fault></methodResponse>"));
    server.QueueResponse(test::LoopbackServer::Http(
        200, "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>flerror</name><value>"
             "<boolean>0</boolean></value></member></struct></value></param></params></methodResponse>"));
    BlogToSend blog = Blog("http://blog.example/", "\x93\xfa\x8b\x4c");  // 日記
    blog.entry.feed = "http://blog.example/feed";
    blog.entry.feedSource = FeedSource::Set;
    // A feed already read leaves Send nothing to fetch, so the loopback server sees only the two
    // pings.
    blog.feedRead = FeedFetch{};  // read before: nothing to fetch here
    BlogSender sender;
    const BlogReport report = sender.Send(PingServers({server.url("/RPC2")}), blog, {}, nullptr);
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_EQ(report.results[0].status, PingStatus::Ok);
    EXPECT_EQ(report.results[0].kind, TargetKind::Ping);
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(test::RequestBody(requests[0]).find("weblogUpdates.extendedPing"), std::string::npos);
    // The fallback body must equal what BuildPingBody makes from the encoded title and site.
    EXPECT_EQ(test::RequestBody(requests[1]), BuildPingBody(EncodeTitle(blog.title), blog.site));
    // The header lines, but for the request line and the body's length.
    auto lines = [](std::string head) {
        head.erase(0, head.find("\r\n") + 2);
        const std::size_t length = head.find("Content-Length:");
        // Erases from "Content-Length:" through the end of its line, CRLF included.
        return head.erase(length, head.find("\r\n", length) + 2 - length);
    };
    EXPECT_EQ(lines(test::RequestHead(requests[1])), lines(test::RequestHead(requests[0])));
}

// An answer judged a refusal (an XML-RPC fault, flerror true, an HTTP error status, no
// XML-RPC answer) is followed by the classic ping; an exchange that got no answer at all
// (a refused connection, a time-out, a connection closed unanswered) is not retried.
TEST(Fallback, OnlyARefusalIsFollowedByTheClassicPing) {
    const std::string flerror =
        "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>flerror</name><value>"
        "<boolean>1</boolean></value></member></struct></value></param></params></methodResponse>";
    const std::string fault =
        "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>faultCode</name><value><int>1"
        "</int></value></member></struct></value></fault></methodResponse>";
    using Mode = test::LoopbackServer::Mode;
    struct Case {
        const char* what;
        Mode mode;
        std::string answer;  // for Mode::Respond, to every request
        bool followed;
        const char* says;  // in the extendedPing's part of the detail
    } cases[] = {
        {"an XML-RPC fault", Mode::Respond, test::LoopbackServer::Http(200, fault), true, "XML-RPC fault 1"},
        {"flerror true", Mode::Respond, test::LoopbackServer::Http(200, flerror), true, ""},
        {"HTTP 404", Mode::Respond, test::LoopbackServer::Http(404, "no", "text/plain"), true, "HTTP 404"},
        {"HTTP 500", Mode::Respond, test::LoopbackServer::Http(500, "down", "text/plain"), true, "HTTP 500"},
        {"HTTP 429", Mode::Respond, test::LoopbackServer::Http(429, "slow down", "text/plain"), true, "HTTP 429"},
        {"no XML-RPC answer", Mode::Respond, test::LoopbackServer::Http(200, "<html>hi</html>", "text/html"), true,
         "no XML-RPC response"},
        {"no answer in time", Mode::Silent, "", false, ""},
        {"closed unanswered", Mode::Hangup, "", false, ""},
        {"connection refused", Mode::Respond, "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WorkDir dir;
        // Held in an optional so that the refused-connection case can take the URL first and then
        // destroy the server, leaving a port with nothing listening.
        std::optional<test::LoopbackServer> server(std::in_place);
        server->SetMode(c.mode);
        if (!c.answer.empty()) server->Respond(c.answer);
        const std::string url = server->url("/RPC2");
        if (c.mode == Mode::Respond && c.answer.empty()) server.reset();  // nothing listens there any more
        BlogToSend blog = Blog("http://blog.example/", "Blog");
        blog.entry.feed = "http://blog.example/feed";
        blog.entry.feedSource = FeedSource::Set;
        blog.feedRead = FeedFetch{};
        SendOptions options;
        options.timeLimit = RunTimeLimit{2L};  // for the server that never answers
        BlogSender sender;
        const BlogReport report = sender.Send(PingServers({url}), blog, options, nullptr);
        ASSERT_EQ(report.results.size(), 1u);
        const PingResult& result = report.results[0];
        EXPECT_NE(result.status, PingStatus::Ok);
        const bool afterExtended = result.detail.find("(after extendedPing: ") != std::string::npos;
        if (c.followed) {
            EXPECT_EQ(result.kind, TargetKind::Ping) << result.detail;
            EXPECT_TRUE(afterExtended) << result.detail;
            // For flerror, `says` is empty, so only the "(after extendedPing: " prefix is
            // required.
            EXPECT_NE(result.detail.find(std::string("(after extendedPing: ") + c.says), std::string::npos) << result.detail;
            // In every followed case the server still exists, so dereferencing it here is valid.
            ASSERT_EQ(server->requestCount(), 2u);
            EXPECT_EQ(test::RequestBody(server->requests()[1]), BuildPingBody(EncodeTitle(blog.title), blog.site));
        } else {
            EXPECT_EQ(result.kind, TargetKind::ExtendedPing) << result.detail;
            EXPECT_EQ(result.status, PingStatus::Error) << result.detail;
            EXPECT_FALSE(afterExtended) << result.detail;
            // In the refused case the server was reset, so there are no requests to count.
            if (server) {
                EXPECT_EQ(server->requestCount(), 1u) << "the extendedPing alone";
            }
        }
    }
}

}  // namespace
}  // namespace corvalle
