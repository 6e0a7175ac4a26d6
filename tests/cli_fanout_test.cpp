// corvalle-cli ping as cron runs it: fan-out to every server, output grouped per blog,
// time bounds, quiet mode and summary, one run per folder, and the command-line
// conventions.
#include "blog_list.h"
#include "folder.h"
#include "response_capture.h"
#include "run_log.h"
#include "server_list.h"
#include "support/cli.h"
#include "support/loopback_server.h"
#include "support/refused_port.h"
#include "support/no_feeds.h"
#include "support/run_process.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <future>
#include <sstream>

namespace corvalle {
namespace {

using test::LoopbackServer;
using test::RequestBody;

// The message member is what the CLI prints as the detail column of an ok line, so checks below
// expect "Thanks".
const std::string kOk =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
    "<member><name>flerror</name><value><boolean>0</boolean></value></member>"
    "<member><name>message</name><value>Thanks</value></member>"
    "</struct></value></param></params></methodResponse>";

using test::Lines;

class CliFanOutTest : public test::InWorkDir {
protected:
    test::ProcessResult Cli(const std::vector<std::string>& args) { return test::RunCli(args); }

    // Blogs are named blog0.example, blog1.example and so on. BlogList::Add gives a false value on
    // success.
    void WriteBlogs(int count) {
        BlogList blogs;
        std::vector<std::string> sites;
        for (int i = 0; i < count; ++i) {
            sites.push_back("http://blog" + std::to_string(i) + ".example/");
            ASSERT_FALSE(blogs.Add(sites.back(), "B"));
        }
        ASSERT_TRUE(blogs.Save(kBlogFileName));
        test::WriteNoFeeds(sites);
    }
    // LF line ends here, unlike ping.txt in the changed-run tests.
    void WriteServers(const std::vector<const LoopbackServer*>& servers) {
        std::string list;
        for (const LoopbackServer* s : servers) list += s->url("/RPC2") + "\n";
        test::WriteFile(kServerFileName, list);
    }
};

TEST_F(CliFanOutTest, MixedLatencyKeepsGroupsServerOrderAndEachServersBlogOrder) {
    LoopbackServer servers[4];
    // Different delays make the answers arrive out of list order. The output must still come out
    // grouped per blog, and within each group in server list order.
    const int delays[] = {300, 0, 150, 50};
    for (int i = 0; i < 4; ++i) {
        servers[i].RespondBody(kOk);
        servers[i].SetDelay(delays[i]);
    }
    WriteServers({&servers[0], &servers[1], &servers[2], &servers[3]});
    WriteBlogs(3);

    auto r = Cli({"ping", "--wait=0"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 12u) << r.out;
    // Line b*4+s belongs to blog b and server s. Its columns are status, server, site, detail and
    // kind, separated by tabs.
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(lines[static_cast<std::size_t>(b * 4 + s)],
                      "ok\t" + servers[s].url("/RPC2") + "\thttp://blog" + std::to_string(b) + ".example/\tThanks\tping");
    for (const LoopbackServer& server : servers) {
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 3u);
        for (int b = 0; b < 3; ++b)
            EXPECT_NE(RequestBody(requests[static_cast<std::size_t>(b)]).find("http://blog" + std::to_string(b)),
                      std::string::npos)
                << "every server sees the blogs in list order";
    }
    EXPECT_FALSE(std::filesystem::exists(kScratchFileName)) << "answers are judged in memory";
    // Three blogs times four servers gives 12 exchanges, and all 12 are logged under one run.
    EXPECT_EQ(ReadLastRuns(1, kRunLogFileName).value().size(), 12u) << "every exchange is in the run log";
}

TEST_F(CliFanOutTest, TimeoutBoundsASilentServer) {
    LoopbackServer silent, fast;
    // The silent server never answers, so only --timeout ends its exchange. Its line still comes
    // first, in list order.
    silent.SetMode(LoopbackServer::Mode::Silent);
    fast.RespondBody(kOk);
    WriteServers({&silent, &fast});
    WriteBlogs(1);
    auto r = Cli({"ping", "--timeout", "3", "--wait", "0"});
    EXPECT_EQ(r.status, 75) << "a time-out may pass by itself";
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("error\t" + silent.url("/RPC2"), 0), 0u);
    EXPECT_EQ(lines[1].rfind("ok\t", 0), 0u);
    const std::vector<RunLogEntry> logged = ReadLastRuns(1, kRunLogFileName).value();
    ASSERT_EQ(logged.size(), 2u);
    ASSERT_TRUE(logged[0].result.failure) << logged[0].result.detail;
    EXPECT_EQ(CodeName(logged[0].result.failure->code), "timeout") << logged[0].result.detail;
    // A --timeout of 0, 31 or non-numeric text is refused as usage with status 2.
    for (const char* bad : {"0", "31", "x"}) EXPECT_EQ(Cli({"ping", "--timeout", bad}).status, 2) << bad;
}

// Scripts match a failure by its code, which `ping --json` and `log --json` print beside
// the English detail, with the parameters it names; an ok line has none.
TEST_F(CliFanOutTest, JsonLinesCarryEachFailuresCode) {
    LoopbackServer ok, broken, fault;
    ok.RespondBody(kOk);
    broken.RespondBody("nope", 503, "text/html");
    fault.RespondBody("<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
                      "<member><name>faultCode</name><value><int>7</int></value></member>"
                      "<member><name>faultString</name><value>ブログがありません</value></member>"
                      "</struct></value></fault></methodResponse>");
    test::RefusedPort refusing;
    std::string gone = refusing.url("/RPC2");
    WriteServers({&ok, &broken, &fault});
    // The refused port is appended last, so the expected rows match server list order.
    test::WriteFile(kServerFileName, test::ReadFile(kServerFileName) + gone + "\n");
    WriteBlogs(1);
    const struct {
        std::string server, code;
        long httpStatus;
    } expected[] = {{ok.url("/RPC2"), "", 200},
                    {broken.url("/RPC2"), "http-status", 503},
                    {fault.url("/RPC2"), "xmlrpc-fault", 200},
                    {gone, "refused", 0}};
    auto r = Cli({"ping", "--json", "--wait", "0"});
    // The fault counts as lasting, so it outweighs the 503 and the refused connection, which would
    // each give 75 alone.
    EXPECT_EQ(r.status, 1) << "an XML-RPC fault is there to stay";
    const test::ProcessResult logged = Cli({"log", "--json"});
    // ping --json and log --json must give the same codes, HTTP statuses and fault details. A
    // refused connection has http_status 0 because no HTTP answer came.
    for (const std::string& out : {r.out, logged.out}) {
        const std::vector<std::string> lines = Lines(out);
        ASSERT_EQ(lines.size(), std::size(expected)) << out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const nlohmann::json line = nlohmann::json::parse(lines[i]);
            SCOPED_TRACE(lines[i]);
            EXPECT_EQ(line.value("server", ""), expected[i].server);
            EXPECT_EQ(line.value("code", ""), expected[i].code);
            EXPECT_EQ(line.value("http_status", -1L), expected[i].httpStatus);
            EXPECT_FALSE(line.value("detail", "").empty());
        }
        const nlohmann::json refusal = nlohmann::json::parse(lines[2]);
        // The fault code is printed as a string, not a number.
        EXPECT_EQ(refusal.value("fault_code", ""), "7");
        EXPECT_EQ(refusal.value("said", ""), "ブログがありません") << "the server's own words, as it said them";
    }
}

TEST_F(CliFanOutTest, QuietPrintsOnlyFailuresAndTheSummaryStays) {
    LoopbackServer ok, fault;
    ok.RespondBody(kOk);
    fault.RespondBody("nope", 500, "text/html");
    WriteServers({&ok, &fault});
    WriteBlogs(2);
    auto r = Cli({"ping", "-q", "--wait", "0"});
    EXPECT_EQ(r.status, 75) << "an HTTP 500 may pass by itself";
    auto lines = Lines(r.out);
    // Two blogs times one failing server gives two lines. The ok exchanges print nothing under -q.
    ASSERT_EQ(lines.size(), 2u) << r.out;
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("fault\t" + fault.url("/RPC2"), 0), 0u) << line;
    // The summary goes to stderr and stays under -q. An HTTP 500 counts as a fault in the summary
    // but gives exit 75.
    EXPECT_EQ(r.err.rfind("4 targets: 2 ok, 2 fault, 0 error in ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no progress line when stderr is no terminal";

    auto loud = Cli({"ping", "--wait", "0"});
    EXPECT_EQ(Lines(loud.out).size(), 4u);
}

TEST_F(CliFanOutTest, ASecondRunInTheFolderIsRefusedWhileWritersStillWork) {
    LoopbackServer held;  // answers only once the test has seen what it needs
    held.SetMode(LoopbackServer::Mode::Held);
    held.RespondBody(kOk);
    WriteServers({&held});
    WriteBlogs(1);
    // The first run runs on its own thread. Waiting until the held server has a request ensures it
    // already holds the folder's run lock before the second run starts.
    auto first = std::async(std::launch::async, [&] { return Cli({"ping", "--timeout", "30", "--wait", "0"}); });
    ASSERT_TRUE(held.WaitForRequests(1, 60)) << "the first run never reached its server";
    auto second = Cli({"ping", "--wait", "0"});
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, test::CliError("another ping run is in progress in this folder"));
    EXPECT_EQ(Cli({"blogs", "add", "http://added/", "A"}).status, 0) << "the run lock does not block writers";
    held.Release();
    EXPECT_EQ(first.get().status, 0);
    // One request means the refused second run sent nothing.
    EXPECT_EQ(held.requestCount(), 1u);
    // The blog added while the first run was working is kept, so the list has two entries.
    EXPECT_EQ(Lines(Cli({"blogs"}).out).size(), 2u);
}

TEST_F(CliFanOutTest, AFolderThatCannotBeWrittenStillPings) {
    LoopbackServer ok;
    ok.RespondBody(kOk);
    WriteServers({&ok});
    WriteBlogs(1);
    // Permission bits do not stop the superuser. Making a folder with the run log's name makes the
    // log write fail even for the superuser.
    if (::geteuid() == 0) {
        // The superuser writes anywhere: stand the log's name in by a folder instead.
        std::filesystem::create_directory(kRunLogFileName);
    } else {
        std::filesystem::permissions(".", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    auto r = Cli({"ping", "--wait", "0"});
    // Write permission is restored right after the run, before any check, so the folder stays
    // usable whatever the checks find.
    std::filesystem::permissions(".", std::filesystem::perms::owner_all);
    EXPECT_EQ(r.status, 1) << "a log that cannot be written is a file error, told by the exit status\n" << r.err;
    EXPECT_EQ(Lines(r.out).size(), 1u);
    EXPECT_NE(r.err.find("corvalle-cli: warning: cannot write the run log"), std::string::npos) << r.err;
}

TEST_F(CliFanOutTest, CommandLineConventions) {
    std::filesystem::create_directory("elsewhere");
    // Once positional arguments have begun, "-h" is taken as a value, not as a request for help.
    ASSERT_EQ(Cli({"-C", "elsewhere", "blogs", "add", "http://x/", "-h"}).status, 0)
        << "after its arguments begin, '-h' is a title";
    EXPECT_EQ(Cli({"-C", "elsewhere", "blogs"}).out, "0\thttp://x/\t-h\n");
    EXPECT_FALSE(std::filesystem::exists(kBlogFileName)) << "-C works in the named folder only";
    // After "--", "-dash-" is taken as the site URL and refused because it is not http(s). In the
    // next call, "--" after the URL is the title.
    EXPECT_EQ(Cli({"-C", "elsewhere", "blogs", "add", "--", "-dash-", "t"}).status, 2) << "not an http(s) URL";
    EXPECT_EQ(Cli({"-C", "elsewhere", "blogs", "add", "--", "http://y/", "--"}).status, 0);
    EXPECT_EQ(Cli({"-C", "elsewhere", "blogs"}).out, "0\thttp://x/\t-h\n1\thttp://y/\t--\n");
    EXPECT_EQ(Cli({"-C", "missing", "blogs"}).status, 2);

    auto version = Cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("corvalle-cli 1.", 0), 0u) << version.out;

    auto bad = Cli({"ping", "--jobs=0"});
    EXPECT_EQ(bad.status, 2);
    // This finds the start of the last stderr line, the newline before the final one, and checks
    // that the line carries the program's prefix.
    EXPECT_EQ(bad.err.substr(bad.err.rfind('\n', bad.err.size() - 2) + 1).rfind("corvalle-cli: ", 0), 0u) << bad.err;

    // The file starts with a byte-order mark and a blank, and holds a byte that is not UTF-8.
    // servers prints the URL trimmed and converted.
    test::WriteFile(kServerFileName, "\xEF\xBB\xBF http://\x83\x65.example/RPC2\n");
    EXPECT_EQ(Cli({"servers"}).out, "http://テ.example/RPC2\n") << "UTF-8, as every command prints";

    // Every write to /dev/full fails. The CLI must notice, report it and exit 1 rather than 0.
    auto full = test::RunProcess("/bin/sh", {"-c", std::string(CORVALLE_CLI_PATH) + " -C elsewhere blogs > /dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("corvalle-cli: cannot write to standard output"), std::string::npos) << full.err;

    test::RefusedPort refusing;
    std::string refused = refusing.url("/feed");
    auto collect = Cli({"collect", refused});
    EXPECT_EQ(collect.status, 1);
    EXPECT_EQ(collect.err.rfind("corvalle-cli: collect: ", 0), 0u) << collect.err;
}

TEST_F(CliFanOutTest, LogAndServerHealthReadAPreparedLog) {
    test::WriteFile(kServerFileName, "http://alive/RPC2\nhttp://dead/RPC2\nhttp://new/RPC2\n");
    auto entry = [](const char* time, const char* run, const char* via, const char* status, const char* server,
                    const char* detail) {
        RunLogEntry e{time, run, via, {*StatusFromName(status), server, "http://blog/", "日記", 200, detail}};
        return RunLogLine(e) + "\n";
    };
    std::string log;
    // In four runs the alive server is always ok. The dead one is ok only in run1 and fails in
    // runs 2 to 4. Odd runs come via "cli" and even runs via "window".
    for (int r = 1; r <= 4; ++r) {
        const std::string run = "run" + std::to_string(r), time = "2026-12-0" + std::to_string(r) + "T10:00:00Z";
        log += entry(time.c_str(), run.c_str(), r % 2 ? "cli" : "window", "ok", "http://alive/RPC2", "Thanks");
        log += entry(time.c_str(), run.c_str(), r % 2 ? "cli" : "window", r == 1 ? "ok" : "error", "http://dead/RPC2",
                     r == 1 ? "Thanks" : "Connection refused");
    }
    test::WriteFile(kRunLogFileName, log);

    // Without options, log prints only the newest run, under a header line.
    auto last = Cli({"log"});
    EXPECT_EQ(last.status, 0);
    EXPECT_EQ(last.out, "# run run4 via window at 2026-12-04T10:00:00Z\n"
                        "ok\thttp://alive/RPC2\thttp://blog/\tThanks\tping\n"
                        "error\thttp://dead/RPC2\thttp://blog/\tConnection refused\tping\n");
    // "--runs=2 --json" prints the last two runs, four entries, oldest first, so the output begins
    // with run3's alive line.
    auto two = Cli({"log", "--runs=2", "--json"});
    ASSERT_EQ(std::count(two.out.begin(), two.out.end(), '\n'), 4);
    EXPECT_EQ(two.out.rfind(entry("2026-12-03T10:00:00Z", "run3", "cli", "ok", "http://alive/RPC2", "Thanks"), 0), 0u);

    auto health = Cli({"servers", "--health"});
    EXPECT_EQ(health.status, 0);
    // The columns are server, last ok time, failures since then (3 for dead: runs 2 to 4), last
    // detail, a "dead?" flag and kind. A server never logged shows "never".
    EXPECT_EQ(health.out, "http://alive/RPC2\t2026-12-04T10:00:00Z\t0\tThanks\t\tping\n"
                          "http://dead/RPC2\t2026-12-01T10:00:00Z\t3\tConnection refused\tdead?\tping\n"
                          "http://new/RPC2\tnever\t0\t\t\tping\n");

    // The hubs the blogs' feeds name and the IndexNow endpoint follow, from their lines.
    test::WriteFile("announce.json", R"({"settings": {"indexnow.endpoint": "http://in.example/indexnow"},
        "blogs": {"http://blog/": {"feed": "http://blog/feed", "feed_source": "found", "hubs": ["http://hub/"],
                                   "indexnow_key": "k3y-k3y-k3y"}}})");
    RunLogEntry hub{"2026-12-04T10:00:00Z", "run4", "cli", {PingStatus::Ok, "http://hub/", "http://blog/", "t", 204, "HTTP 204"}};
    hub.result.kind = TargetKind::WebSub;
    test::WriteFile(kRunLogFileName, log + RunLogLine(hub) + "\n");
    // The hub from the blog's state and the configured IndexNow endpoint are added after the
    // ping.txt servers, each with its own kind.
    auto all = Cli({"servers", "--health"});
    const std::vector<std::string> lines = Lines(all.out);
    ASSERT_EQ(lines.size(), 5u) << all.out;
    EXPECT_EQ(lines[3], "http://hub/\t2026-12-04T10:00:00Z\t0\tHTTP 204\t\twebsub");
    EXPECT_EQ(lines[4], "http://in.example/indexnow\tnever\t0\t\t\tindexnow");
    EXPECT_EQ(Lines(Cli({"servers"}).out).size(), 3u) << "without --health, ping.txt alone";
}

}  // namespace
}  // namespace corvalle
