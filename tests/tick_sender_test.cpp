// The window's sender: one worker thread for all ticks, results handed back through the
// post function, and a cancel that ends a silent exchange within a second.
#include "support/loopback_server.h"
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
    std::mutex mutex_;
    std::vector<std::thread::id> postedFrom_;
    std::vector<bool> results_;
    ThreadTickSender sender_{[this](std::function<void()> f) {
        std::lock_guard lock(mutex_);
        postedFrom_.push_back(std::this_thread::get_id());
        f();
    }};

    TickJob Job(const LoopbackServer& server) {
        return TickJob{{server.url("/RPC2")}, "http://blog/", "B", "B", nullptr};
    }
};

TEST_F(TickSenderTest, EveryTickRunsOnTheSameWorkerThreadAndReportsThroughThePost) {
    LoopbackServer server;
    for (int i = 0; i < 3; ++i) {
        sender_.Start(Job(server), [this](bool every) { results_.push_back(every); });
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

TEST_F(TickSenderTest, CancelEndsASilentExchangeWithinASecond) {
    LoopbackServer silent, never;
    silent.SetMode(LoopbackServer::Mode::Silent);
    TickJob job = Job(silent);
    job.servers.push_back(never.url("/RPC2"));
    sender_.Start(std::move(job), [this](bool every) { results_.push_back(every); });
    ASSERT_TRUE(silent.WaitForRequests(1, 5));
    const auto start = std::chrono::steady_clock::now();
    sender_.Cancel();
    sender_.Join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(results_, std::vector<bool>{false});
    EXPECT_EQ(never.requestCount(), 0u) << "no further server after a cancel";
}

}  // namespace
}  // namespace corvalle
