// corvalle-cli ping against real and scripted servers on loopback.
#include "blog_list.h"
#include "server_list.h"
#include "support/cli.h"
#include "support/loopback_server.h"
#include "support/refused_port.h"
#include "support/python_peer.h"
#include "support/run_process.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace corvalle {
namespace {

using test::LoopbackServer;
using test::PythonPeer;

using test::Lines;

class CliPingTest : public test::InWorkDir {
protected:
    // Two scripted peers: one accepts pings, one returns a fault ("Blog not found"). broken_
    // answers HTTP 500, and refusing_ gives a port with nothing listening. Together they produce
    // the four outcomes ok, fault, fault and error.
    PythonPeer ok_{"ping_server.py", {"ok"}};
    PythonPeer flerror_{"ping_server.py", {"flerror"}};
    LoopbackServer broken_;
    test::RefusedPort refusing_;
    // Initialized from refusing_, so refusing_ must stay declared above it.
    std::string refused_ = refusing_.url("/RPC2");

    void SetUp() override {
        // The reply to every request is an HTML body with status 500, so that server's line
        // reports "HTTP 500" as a fault.
        broken_.RespondBody("oops", 500, "text/html");
        BlogList blogs;
        blogs.Add("http://one.example/", "One");
        // The title is stored as raw bytes, not as UTF-8 text. The checks below expect the pinged
        // title and the JSON title in their own forms.
        blogs.Add("http://two.example/?a=1&b=2", "\x93\xF1");  // 二
        ASSERT_TRUE(blogs.Save(kBlogFileName));
        // Server order fixes the order of output lines within each blog: ok, fault, 500, refused.
        test::WriteFile(kServerFileName, ok_.url("/RPC2") + "\r\n" + flerror_.url("/RPC2") + "\r\n" + broken_.url("/RPC2") +
                                             "\r\n" + refused_ + "\r\n");
    }

    test::ProcessResult Ping(std::vector<std::string> args) {
        args.insert(args.begin(), "ping");
        return test::RunCli(args);
    }
};

// Two blogs times four servers gives 8 lines, grouped by blog, so line b*4+k is blog b with server
// k. Status 1 because not every server accepted. The refused line only needs to start correctly
// and carry some reason after the site.
TEST_F(CliPingTest, ReportsEveryExchangeInOrder) {
    const std::string before = test::ReadFile(kBlogFileName);
    auto r = Ping({"--wait", "0"});
    EXPECT_EQ(r.status, 1);
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 8u) << r.out;
    const std::vector<std::string> sites = {"http://one.example/", "http://two.example/?a=1&b=2"};
    for (std::size_t b = 0; b < 2; ++b) {
        EXPECT_EQ(lines[b * 4 + 0], "ok\t" + ok_.url("/RPC2") + "\t" + sites[b] + "\tThanks for the ping.\tping");
        EXPECT_EQ(lines[b * 4 + 1], "fault\t" + flerror_.url("/RPC2") + "\t" + sites[b] + "\tBlog not found\tping");
        EXPECT_EQ(lines[b * 4 + 2], "fault\t" + broken_.url("/RPC2") + "\t" + sites[b] + "\tHTTP 500\tping");
        EXPECT_EQ(lines[b * 4 + 3].rfind("error\t" + refused_ + "\t" + sites[b] + "\t", 0), 0u) << lines[b * 4 + 3];
        EXPECT_GT(lines[b * 4 + 3].size(), ("error\t" + refused_ + "\t" + sites[b] + "\t").size()) << "a reason";
    }
    // The accepting peer saw one call per blog, in list order, recorded as title, tab, site URL.
    auto calls = ok_.ReadCalls(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "One\thttp://one.example/");
    EXPECT_EQ(calls[1], "%E4%BA%8C\thttp://two.example/?a=1&b=2");
    // Pinging only reads the blog file, so it must match the snapshot taken before the run.
    EXPECT_EQ(test::ReadFile(kBlogFileName), before) << "the blog file is untouched";
}

TEST_F(CliPingTest, BlogOptionsChooseTheBlogsByIndexOrSiteUrl) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> sites;  // announced, in order
    } cases[] = {
        {{"--blog", "1"}, 1, {"http://two.example/?a=1&b=2"}},
        {{"--blog", "http://one.example/"}, 1, {"http://one.example/"}},
        {{"--blog=1", "--blog", "0", "--blog", "1"}, 1, {"http://one.example/", "http://two.example/?a=1&b=2"}},
        {{"--blog", "2"}, 2, {}},
        {{"--blog", "http://nowhere.example/"}, 2, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--wait", "0", "--json"});
        auto r = Ping(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        std::vector<std::string> sites;
        for (const std::string& line : Lines(r.out)) {
            // Each blog gives four lines in a row. Keeping only site changes gives the announced
            // blogs in order.
            const std::string site = nlohmann::json::parse(line)["site"];
            if (sites.empty() || sites.back() != site) sites.push_back(site);
        }
        EXPECT_EQ(sites, c.sites) << c.args[1];
        // An index or URL outside the list is a usage error, and nothing is pinged.
        if (c.status == 2) {
            EXPECT_NE(r.err.find("names no blog"), std::string::npos) << r.err;
        }
    }
}

TEST_F(CliPingTest, JsonLinesParseAsJson) {
    auto r = Ping({"--json", "--wait", "0"});
    EXPECT_EQ(r.status, 1);
    test::WriteFile("out.jsonl", r.out);
    // A separate Python JSON parser reads the output file. rows[4] is the second blog's first (ok)
    // row, and rows[2] is the first blog's 500 reply.
    auto check = test::RunProcess("/usr/bin/env",
                                  {"python3", "-c",
                                   "import json,sys\n"
                                   "rows=[json.loads(l) for l in open('out.jsonl', encoding='utf-8')]\n"
                                   "print(len(rows), ' '.join(r['status'] for r in rows), rows[4]['title'], rows[2]['http_status'])"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "8 ok fault fault error ok fault fault error 二 500\n");
}

TEST_F(CliPingTest, ExitsZeroWhenEveryServerTookThePing) {
    test::WriteFile(kServerFileName, ok_.url("/RPC2") + "\n");
    auto r = Ping({"--wait", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    // One server, two blogs: two lines, all ok, so status 0.
    EXPECT_EQ(Lines(r.out).size(), 2u);
}

TEST_F(CliPingTest, UsageAndFileErrorsExitTwo) {
    // A negative wait, a missing wait value and an unknown option are usage errors. A missing
    // ping.txt or blog file also exits 2, and the first of these names ping.txt.
    EXPECT_EQ(Ping({"--wait", "-1"}).status, 2);
    EXPECT_EQ(Ping({"--wait"}).status, 2);
    EXPECT_EQ(Ping({"--bogus"}).status, 2);
    std::filesystem::remove(kServerFileName);
    auto noServers = Ping({});
    EXPECT_EQ(noServers.status, 2);
    EXPECT_NE(noServers.err.find("ping.txt"), std::string::npos);
    std::filesystem::remove(kBlogFileName);
    EXPECT_EQ(Ping({}).status, 2);
}

}  // namespace
}  // namespace corvalle
