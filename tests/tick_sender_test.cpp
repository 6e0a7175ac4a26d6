// The window's sender: one worker thread for all ticks, results handed back through the
// post function, and a cancel that ends a silent exchange within a second.
#include "support/loopback_server.h"
#include "folder.h"
#include "support/no_feeds.h"
#include "support/work_dir.h"
#include "tick_sender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace corvalle {
namespace {

using test::LoopbackServer;

class TickSenderTest : public test::InWorkDir {
protected:
    void SetUp() override { test::WriteNoFeeds({"http://blog/"}); }
    std::mutex mutex_;
    std::vector<std::thread::id> postedFrom_;
    std::vector<bool> results_;  // every exchange reached its server
    // The post function records the thread it was called from and runs the result at once, under
    // mutex_, so tests lock mutex_ before reading these vectors. sender_ is declared after them,
    // so it is destroyed first.
    ThreadTickSender sender_{[this](std::function<void()> f) {
        std::lock_guard lock(mutex_);
        postedFrom_.push_back(std::this_thread::get_id());
        f();
    }};

    static TickJob Job(std::vector<std::string> servers) {
        return TickJob{std::make_shared<const PingServers>(std::move(servers)), "http://blog/", "B", nullptr, kAnnounceFileName, nullptr};
    }
    // Each report is recorded as true unless it is marked cancelled.
    std::function<void(BlogReport)> Record() {
        return [this](BlogReport report) { results_.push_back(!report.cancelled); };
    }
};

// Three ticks, each started and joined in turn, must all be posted from one thread other than the
// test thread, and each one must reach the server once.
TEST_F(TickSenderTest, EveryTickRunsOnTheSameWorkerThreadAndReportsThroughThePost) {
    LoopbackServer server;
    for (int i = 0; i < 3; ++i) {
        sender_.Start(Job({server.url("/RPC2")}), Record());
        sender_.Join();
    }
    std::lock_guard lock(mutex_);
    EXPECT_EQ(results_, (std::vector<bool>{true, true, true}));
    ASSERT_EQ(postedFrom_.size(), 3u);
    EXPECT_NE(postedFrom_[0], std::this_thread::get_id());
    EXPECT_EQ(postedFrom_[1], postedFrom_[0]) << "one thread, so libcurl's machinery is reused";
    EXPECT_EQ(postedFrom_[2], postedFrom_[0]);
    EXPECT_EQ(server.requestCount(), 3u);
}

// Both silent servers must receive their request before Cancel, which shows the exchanges run at
// the same time.
TEST_F(TickSenderTest, CancelEndsSilentExchangesWithinASecondAndLogsThemAsCancelled) {
    LoopbackServer silent, alsoSilent;
    silent.SetMode(LoopbackServer::Mode::Silent);
    alsoSilent.SetMode(LoopbackServer::Mode::Silent);
    TickJob job = Job({silent.url("/RPC2"), alsoSilent.url("/RPC2")});
    job.log = std::make_shared<RunLogWriter>("window", kRunLogFileName);
    sender_.Start(std::move(job), Record());
    ASSERT_TRUE(silent.WaitForRequests(1, 5));
    ASSERT_TRUE(alsoSilent.WaitForRequests(1, 5)) << "every server at once";
    const auto start = std::chrono::steady_clock::now();
    sender_.Cancel();
    sender_.Join();
    // Half the total time-out is the bound, so a cancel is told apart from waiting out the
    // time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kPingLimits.totalTimeoutSeconds) / 2)
        << "cancelled, not left to run into the exchange's time-out";
    EXPECT_EQ(results_, std::vector<bool>{false});
    const std::vector<RunLogEntry> lines = ReadLastRuns(1, kRunLogFileName).value();
    // One log line per server, both written as errors with the detail "cancelled".
    ASSERT_EQ(lines.size(), 2u) << "a cancelled exchange still leaves its line";
    for (const RunLogEntry& line : lines) {
        EXPECT_EQ(line.result.status, PingStatus::Error);
        EXPECT_EQ(line.result.detail, "cancelled");
    }
}

// Three jobs are queued in order: the first checks that it runs off the caller's thread, the
// second blocks on a silent server until cancelled, and the third, queued behind it, must still
// see the cancel flag.
TEST_F(TickSenderTest, OtherWorkRunsOnTheWorkerAndHandsItsResultBackThroughThePost) {
    LoopbackServer silent;
    silent.SetMode(LoopbackServer::Mode::Silent);
    std::vector<std::string> got;
    auto record = [&](std::string text) { got.push_back(std::move(text)); };
    const std::thread::id caller = std::this_thread::get_id();
    sender_.RunFor<std::string>(
        [caller](const std::atomic<bool>*) { return std::string(std::this_thread::get_id() == caller ? "here" : "worker"); },
        record);
    // A fetch that never ends unless cancelled, and one queued behind it.
    sender_.RunFor<std::string>(
        [&](const std::atomic<bool>* cancel) {
            HttpRequest request;
            request.url = silent.url("/page");
            request.cancel = cancel;
            return std::string(Exchange(request, [](std::string_view) { return true; }).error == TransferError::Cancelled
                                   ? "cancelled"
                                   : "answered");
        },
        record);
    sender_.RunFor<std::string>([](const std::atomic<bool>* cancel) { return std::string(*cancel ? "told" : "not told"); },
                                record);
    ASSERT_TRUE(silent.WaitForRequests(1, 5));
    sender_.Cancel();
    sender_.Join();
    std::lock_guard lock(mutex_);
    // The order of the results shows the jobs ran one after another, in the order they were
    // queued.
    EXPECT_EQ(got, (std::vector<std::string>{"worker", "cancelled", "told"}));
    EXPECT_EQ(postedFrom_.size(), 3u);
}

TEST_F(TickSenderTest, AJobStartedWhileACancelledOneEndsWaitsBehindItAndIsNotCancelled) {
    LoopbackServer silent, answering;
    silent.SetMode(LoopbackServer::Mode::Silent);
    sender_.Start(Job({silent.url("/RPC2")}), Record());
    ASSERT_TRUE(silent.WaitForRequests(1, 5));
    sender_.Cancel();
    // The second job must wait until the cancelled one ends, and it must not inherit the cancel:
    // results false then true.
    sender_.Start(Job({answering.url("/RPC2")}), Record());  // returns at once
    sender_.Join();
    std::lock_guard lock(mutex_);
    EXPECT_EQ(results_, (std::vector<bool>{false, true}));
    EXPECT_EQ(answering.requestCount(), 1u);
}

// Three of the six servers are silent. All six must be asked within the 5-second limit, so the
// servers are asked together, not one after another.
TEST_F(TickSenderTest, SilentServersAmongSeveralCostTheTimeOutOnceNotEach) {
    std::vector<LoopbackServer> servers(6);
    std::vector<std::string> urls;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        if (i % 2 == 0) servers[i].SetMode(LoopbackServer::Mode::Silent);
        urls.push_back(servers[i].url("/RPC2"));
    }
    TickJob job = Job(urls);
    constexpr long kTimeOut = 5;
    job.timeLimit.seconds = kTimeOut;
    const auto start = std::chrono::steady_clock::now();
    sender_.Start(std::move(job), Record());
    // One after another, no server after the first silent one is asked before its time-out.
    for (const LoopbackServer& s : servers) ASSERT_TRUE(s.WaitForRequests(1, 60)) << "a server was never asked";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kTimeOut))
        << "every server is asked before the first time-out ends";
    sender_.Join();
    const auto took = std::chrono::steady_clock::now() - start;
    // The whole job takes at least one time-out, with 100 ms of slack, because the silent servers
    // are waited for, but only once.
    EXPECT_GE(took, std::chrono::seconds(kTimeOut) - std::chrono::milliseconds(100)) << "the silent servers are waited for";
    for (const LoopbackServer& s : servers) EXPECT_EQ(s.requestCount(), 1u);
}

}  // namespace
}  // namespace corvalle
