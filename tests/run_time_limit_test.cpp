// corvalle-cli ping --timeout holds every exchange of a run, not only the first ones: for
// each kind of exchange, real peers on 127.0.0.1 answer everything at once but that one,
// which they never answer, and the run ends within a fraction of the 30 or 60 seconds the
// kind's own bound would have let it take, its line saying it timed out.
#include "blog_list.h"
#include "folder.h"
#include "run_log.h"
#include "server_list.h"
#include "support/cli.h"
#include "support/python_peer.h"
#include "support/run_process.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace corvalle {
namespace {

using nlohmann::json;
using test::PythonPeer;

const std::string kKey = "corvalle-test-key";
// The run uses --timeout 2. Without it holding every exchange, the held one would take
// the 30 s of a ping or the 60 s of a page fetch; this leaves room for a busy machine.
constexpr auto kWellWithinTheOldBound = std::chrono::seconds(15);

// Where the held exchange's line is found, and who holds it.
enum class Held { ByPingServer, ByBlogPeer, InWarning };

struct Kind {
    const char* name;
    bool changed;       // the run is `ping --changed`
    bool feedKnown;     // announce.json names the blog's feed (else its site page is looked at)
    std::vector<std::string> pingServer;  // ping_server.py's arguments
    std::string hold;   // announce_peer.py's --hold, if it holds
    Held held;
    std::string kind;   // of the held exchange's line
    std::string path;   // its server: a path on the blog peer, or on the ping server
};

const Kind kKinds[] = {
    {"ExtendedPing", false, true, {"ok", "hold-extendedPing"}, "", Held::ByPingServer, "extendedPing", "/RPC2"},
    {"ClassicPingAfterAFault", false, true, {"ok", "ping-only", "hold-ping"}, "", Held::ByPingServer, "ping", "/RPC2"},
    {"Hub", false, true, {"ok"}, "hub", Held::ByBlogPeer, "websub", "/hub"},
    {"IndexNowEndpoint", false, true, {"ok"}, "indexnow", Held::ByBlogPeer, "indexnow", "/indexnow"},
    {"IndexNowKeyFile", false, true, {"ok"}, "keyfile", Held::ByBlogPeer, "indexnow", "/indexnow"},
    {"FeedRead", false, true, {"ok"}, "feed", Held::ByBlogPeer, "feed", "/blog/feed.xml"},
    {"PageLookup", false, false, {"ok"}, "page", Held::ByBlogPeer, "feed", "/blog/"},
    {"ChangedFeedRead", true, true, {"ok"}, "feed", Held::ByBlogPeer, "feed", "/blog/feed.xml"},
    {"ChangedPageLookup", true, false, {"ok"}, "page", Held::InWarning, "", ""},
    {"ChangedFeedThePageNames", true, false, {"ok"}, "feed", Held::ByBlogPeer, "feed", "/blog/feed.xml"},
};

// Names the row in test names and messages.
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

class RunTimeLimitTest : public test::InWorkDir, public ::testing::WithParamInterface<Kind> {
protected:
    // A blog on `blog`, pinged to `server`, with an IndexNow key and the peer's endpoint;
    // its feed set in announce.json when `feedKnown`.
    static void WriteFolder(const PythonPeer& server, const PythonPeer& blog, bool feedKnown) {
        const std::string site = blog.url("/blog/");
        BlogList blogs;
        ASSERT_FALSE(blogs.Add(site, "Peer blog"));
        ASSERT_TRUE(blogs.Save(kBlogFileName));
        test::WriteFile(kServerFileName, server.url("/RPC2") + "\n");
        json entry = {{"indexnow_key", kKey}};
        if (feedKnown) {
            entry["feed"] = blog.url("/blog/feed.xml");
            entry["feed_source"] = "set";
        }
        const json announce = {{"settings", {{"indexnow.endpoint", blog.url("/indexnow")}}}, {"blogs", {{site, entry}}}};
        test::WriteFile("announce.json", announce.dump(2) + "\n");
    }

    // Every line of the run log: the printed lines and a look at a site page alike.
    static std::vector<json> LoggedLines() {
        std::vector<json> lines;
        for (const std::string& line : test::Lines(test::ReadFile(kRunLogFileName))) lines.push_back(json::parse(line));
        return lines;
    }
};

TEST_P(RunTimeLimitTest, TheHeldExchangeEndsWithinTheTimeout) {
    const Kind& k = GetParam();
    PythonPeer server("ping_server.py", k.pingServer);
    std::vector<std::string> peerArgs;
    if (!k.hold.empty()) peerArgs = {"--hold", k.hold};
    PythonPeer blog("announce_peer.py", peerArgs);
    WriteFolder(server, blog, k.feedKnown);

    std::vector<std::string> args = {"ping", "--timeout", "2", "--wait", "0", "--json"};
    if (k.changed) args.insert(args.begin() + 1, "--changed");
    const auto start = std::chrono::steady_clock::now();
    const test::ProcessResult r = test::RunCli(args);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, kWellWithinTheOldBound) << r.err;

    PythonPeer& holder = k.held == Held::ByPingServer ? server : blog;
    EXPECT_FALSE(holder.CallsOf("held", 1, 5).empty()) << "the exchange to hold was made";

    if (k.held == Held::InWarning) {
        EXPECT_NE(r.err.find("warning: " + blog.url("/blog/") + ": no feed"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("timed out"), std::string::npos) << r.err;
    } else {
        const PythonPeer& at = k.held == Held::ByPingServer ? server : blog;
        const std::string address = at.url(k.path);
        const std::vector<json> logged = LoggedLines();
        auto found = std::find_if(logged.begin(), logged.end(), [&](const json& line) {
            return line.value("kind", "") == k.kind && line.value("server", "") == address &&
                   line.value("status", "") != "ok";
        });
        ASSERT_NE(found, logged.end()) << "no failed " << k.kind << " line for " << address << " in\n"
                                       << test::ReadFile(kRunLogFileName);
        EXPECT_EQ((*found)["status"], "error");
        EXPECT_NE((*found)["detail"].get<std::string>().find("timed out"), std::string::npos) << (*found)["detail"];
    }
    // Everything else was answered at once, and answered well.
    for (const std::string& text : test::Lines(r.out)) {
        const json line = json::parse(text);
        const bool theHeldOne = line.value("kind", "") == k.kind && line.value("status", "") == "error";
        if (!theHeldOne) {
            EXPECT_TRUE(line["status"] == "ok" || line["status"] == "skip") << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachKindOfExchange, RunTimeLimitTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace corvalle
