// No command prints the private part of a server URL: a plain ping, its --json, `log`,
// `servers`, `servers --health` and `ping --changed --dry-run`, against real peers on
// 127.0.0.1. Ranking sites cannot be reached on loopback, so their URLs come in through
// "ping.txt" where nothing is sent (a dry run, a listing) and through an older log line.
#include "blog_list.h"
#include "folder.h"
#include "run_log.h"
#include "server_list.h"
#include "support/cli.h"
#include "support/python_peer.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corvalle {
namespace {

using test::PythonPeer;

constexpr const char* kRanking = "https://ping.blogmura.com/xmlrpc/SECRETID/";

class CliPrivateUrlTest : public test::InWorkDir {
protected:
    PythonPeer server_{"ping_server.py", {"ok"}};
    PythonPeer blog_{"announce_peer.py", {}};
    // Python's server takes the user-info as it comes, and answers 404 to a query.
    std::string withUser_ = "http://member:SECRETPW@127.0.0.1:" + std::to_string(server_.port()) + "/RPC2";
    std::string withQuery_ = server_.url("/RPC2?token=SECRETQ");

    void Servers(const std::vector<std::string>& urls) {
        std::string text;
        for (const std::string& url : urls) text += url + "\r\n";
        test::WriteFile(kServerFileName, text);
    }
    // Runs the command and checks that neither its output nor the run log names a secret.
    test::ProcessResult Shown(const std::vector<std::string>& args) {
        test::ProcessResult r = test::RunCli(args, 60);
        std::string joined;
        for (const std::string& a : args) joined += a + " ";
        const std::string log = std::filesystem::exists(kRunLogFileName) ? test::ReadFile(kRunLogFileName) : "";
        for (const char* secret : {"SECRETPW", "SECRETQ", "SECRETID", "member"}) {
            EXPECT_EQ(r.out.find(secret), std::string::npos) << joined << "prints " << secret << ":\n" << r.out;
            EXPECT_EQ(r.err.find(secret), std::string::npos) << joined << "says " << secret << ":\n" << r.err;
            // Only the line written before masking holds the ranking site's id.
            if (secret != std::string("SECRETID")) {
                EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds " << secret << " after " << joined;
            }
        }
        return r;
    }
};

TEST_F(CliPrivateUrlTest, PingLogAndHealthShowEveryServerMaskedAndStillCountIt) {
    // A line from before masking: the whole ranking URL, no hash.
    test::WriteFile(kRunLogFileName,
                    RunLogLine(RunLogEntry{"2026-01-01T00:00:00Z", "old", "cli",
                                           PingResult{PingStatus::Ok, kRanking, "http://b/", "t", 200, "Thanks"}}) + "\n");
    ASSERT_EQ(test::RunCli({"blogs", "add", blog_.url("/blog/"), "Blog"}).status, 0);
    Servers({withUser_, withQuery_});

    const test::ProcessResult ping = Shown({"ping", "--wait", "0"});
    EXPECT_EQ(ping.status, 1) << ping.err;  // the query's 404
    EXPECT_NE(ping.out.find("ok\thttp://…@127.0.0.1:" + std::to_string(server_.port()) + "/RPC2\t"), std::string::npos)
        << ping.out;
    EXPECT_NE(ping.out.find("fault\t" + server_.url("/RPC2?…") + "\t"), std::string::npos) << ping.out;
    Shown({"ping", "--wait", "0", "--json"});
    EXPECT_EQ(server_.CallsOf("extendedPing", 2).size(), 2u) << "the whole URL was sent";
    struct stat key {};
    ASSERT_EQ(::stat(kRunLogKeyFileName, &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);

    Shown({"log", "--runs", "3"});
    const test::ProcessResult json = Shown({"log", "--runs", "3", "--json"});
    EXPECT_NE(json.out.find("\"server\":\"https://ping.blogmura.com/…\""), std::string::npos) << json.out;

    Servers({withUser_, withQuery_, kRanking});
    const test::ProcessResult list = Shown({"servers"});
    EXPECT_EQ(test::Lines(list.out),
              (std::vector<std::string>{"http://…@127.0.0.1:" + std::to_string(server_.port()) + "/RPC2",
                                        server_.url("/RPC2?…"), "https://ping.blogmura.com/…"}));
    const test::ProcessResult health = Shown({"servers", "--health"});
    const std::vector<std::string> rows = test::Lines(health.out);
    ASSERT_GE(rows.size(), 3u) << health.out;
    // Counted by the hash of the whole URL: two ok runs, two faults, and the older line.
    EXPECT_EQ(rows[0].find('\t' + std::string("never")), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("\t0\t"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("\tnever\t2\t"), std::string::npos) << rows[1];
    EXPECT_EQ(rows[2].rfind("https://ping.blogmura.com/…\t2026-01-01T00:00:00Z\t0\t", 0), 0u) << rows[2];
}

TEST_F(CliPrivateUrlTest, ADryRunAndRefusedAdditionsShowServersMasked) {
    ASSERT_EQ(test::RunCli({"blogs", "add", blog_.url("/blog/"), "Blog"}).status, 0);
    Servers({kRanking, withQuery_});
    const test::ProcessResult dry = Shown({"ping", "--changed", "--dry-run", "--wait", "0"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("would\thttps://ping.blogmura.com/…\t"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("would\t" + server_.url("/RPC2?…") + "\t"), std::string::npos) << dry.out;
    Shown({"ping", "--changed", "--dry-run", "--json"});
    EXPECT_EQ(server_.CallsOf("extendedPing", 1, 0.3).size(), 0u);

    // Already listed: said on stderr, masked; ping.txt keeps the whole URL, for its owner alone.
    const test::ProcessResult again = Shown({"servers", "add", withQuery_});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("already in ping.txt: " + server_.url("/RPC2?…")), std::string::npos) << again.err;
    const test::ProcessResult added = Shown({"servers", "add", "--preset", "with2", "--id", "SECRETID", "--key", "SECRETQ"});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_NE(test::ReadFile(kServerFileName).find("https://blog.with2.net/ping.php/SECRETID/SECRETQ\r\n"), std::string::npos);
    struct stat list {};
    ASSERT_EQ(::stat(kServerFileName, &list), 0);
    EXPECT_EQ(list.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace corvalle
