// Server health from the run log: last ok, runs in a row without one, and the dead mark.
#include "server_health.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

RunLogEntry Line(const char* run, const char* time, const char* server, PingStatus status, const char* detail) {
    return RunLogEntry{time, run, "cli", PingResult{status, server, "http://blog/", "t", 0, detail}};
}

TEST(ServerHealthTest, RunsInARowWithoutAnOkAndTheLastOk) {
    using enum PingStatus;
    const std::vector<RunLogEntry> log = {
        Line("r1", "T1", "http://a/", Ok, "a1"),       Line("r1", "T1", "http://b/", Ok, "b1"),
        Line("r2", "T2", "http://a/", Error, "a2"),    Line("r2", "T2", "http://b/", Fault, "b2"),
        // Two blogs in one run: one ok exchange makes the run ok for the server.
        Line("r2", "T2b", "http://b/", Ok, "b2b"),     Line("r3", "T3", "http://a/", Fault, "a3"),
        Line("r4", "T4", "http://a/", Error, "a4"),    Line("r4", "T4", "http://c/", Error, "c4"),
        Line("r5", "T5", "http://c/", Ok, "c5"),
    };
    struct Case {
        const char* server;
        std::optional<std::string> lastOk;
        int runsNotOk;
        const char* lastDetail;
        bool dead;
    } cases[] = {
        {"http://a/", "T1", 3, "a4", true},       // three runs without an ok since its last
        {"http://b/", "T2b", 0, "b2b", false},    // a fault and an ok in one run
        {"http://c/", "T5", 0, "c5", false},      // recovered
        {"http://new/", std::nullopt, 0, "", false},  // never in the log
    };
    std::vector<std::string> servers;
    for (const Case& c : cases) servers.push_back(c.server);
    servers.push_back("http://a/");  // a server listed twice has one health
    const std::vector<ServerHealth> all = HealthOfServers(servers, log);
    ASSERT_EQ(all.size(), servers.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.server);
        for (const ServerHealth& h : {all[i], HealthOf(c.server, log)}) {
            EXPECT_EQ(h.lastOk, c.lastOk);
            EXPECT_EQ(h.runsNotOk, c.runsNotOk);
            EXPECT_EQ(h.last.detail, c.lastDetail);
            EXPECT_EQ(h.dead(), c.dead);
        }
    }
    EXPECT_EQ(all.back().runsNotOk, all.front().runsNotOk);
    EXPECT_EQ(HealthOf("http://a/", {log.begin(), log.begin() + 6}).runsNotOk, 2) << "not dead before the third run";
}

}  // namespace
}  // namespace corvalle
