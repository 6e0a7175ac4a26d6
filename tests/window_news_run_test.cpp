// The window's 「新着があるときだけ送信」: a window run goes through the same news run as
// `ping --changed`, against real peers on 127.0.0.1. Only a blog whose feed has a new
// entry is announced, a blog with nothing new is skipped at once, and the choice is kept
// in announce.json.
#include "announce_file.h"
#include "folder.h"
#include "ping_run.h"
#include "server_list.h"
#include "support/announce_read.h"
#include "support/cli.h"
#include "support/fake_window.h"
#include "support/python_peer.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <optional>

namespace corvalle {
namespace {

using test::PythonPeer;

class WindowNewsRunTest : public test::InWorkDir {
protected:
    PythonPeer server_{"ping_server.py", {"ok"}};
    PythonPeer a_{"announce_peer.py", {}}, b_{"announce_peer.py", {}};
    test::FakeWindow window_;
    test::FakeTimer timer_;
    std::optional<PingRun> run_;

    void SetUp() override {
        test::WriteFile(kServerFileName, server_.url("/RPC2") + "\r\n");
        // Announced again as soon as there is news: the test need not wait 15 minutes.
        ASSERT_EQ(test::RunCli({"config", "ping.min-interval", "0"}).status, 0);
        window_.AddBlog(a_.url("/blog/"), "A");
        window_.AddBlog(b_.url("/blog/"), "B");
        window_.wait = true;  // a wait follows only what was sent
        window_.newsOnly = true;
        run_.emplace(Folder("."), window_, timer_);
    }
    // A whole run over every blog, as the window's timer would drive it.
    void Run() {
        window_.skipped.clear();
        run_->OnPing();
        while (timer_.armed) {
            if (*timer_.armed != 1 && *timer_.armed != PingRun::WaitMilliseconds(60)) ADD_FAILURE() << *timer_.armed;
            run_->OnTimer(kRunTimerId);
        }
        ASSERT_TRUE(run_->idle());
    }
    std::size_t Pings() { return server_.CallsOf("extendedPing", 1000, 0.3).size(); }
};

TEST_F(WindowNewsRunTest, OnlyTheBlogWithANewEntryIsAnnouncedAndNothingTwice) {
    Run();
    EXPECT_EQ(Pings(), 2u) << "a first run announces what each feed holds";
    EXPECT_TRUE(window_.skipped.empty());

    test::PublishEntry(a_, "/blog/2026/12/new.html", std::time(nullptr) - 60);
    Run();
    EXPECT_EQ(Pings(), 3u) << "only A had news";
    ASSERT_EQ(window_.skipped.size(), 1u);
    EXPECT_EQ(window_.skipped[0].first, 1);
    EXPECT_EQ(window_.skipped[0].second.why, BlogSkip::Why::NothingNew);

    Run();
    EXPECT_EQ(Pings(), 3u) << "nothing new, nothing sent";
    ASSERT_EQ(window_.skipped.size(), 2u);
    EXPECT_EQ(window_.status, "Ping送信終了しました（ブログ 2/2）");
    EXPECT_NE(std::find(window_.statusShown.begin(), window_.statusShown.end(), "新着なし：ブログ 1/2"),
              window_.statusShown.end());
}

TEST_F(WindowNewsRunTest, ABlogWithoutAFeedIsSkippedWithItsReason) {
    window_.blogs = BlogList();
    window_.selected.clear();
    window_.AddBlog(a_.url("/nothing/"), "No feed");  // a page that cannot be read
    Run();
    ASSERT_EQ(window_.skipped.size(), 1u);
    EXPECT_EQ(window_.skipped[0].second.why, BlogSkip::Why::FeedUnknown);
    EXPECT_EQ(Pings(), 0u);
}

TEST(WindowNewsOnlySetting, IsKeptInAnnounceJsonAndReadBackAsABoolean) {
    test::WorkDir dir;
    AnnounceFile after;
    ASSERT_TRUE(ChangeAnnounceFile(kAnnounceFileName, after, [](AnnounceFile& a) {
        a.SetSetting(kWindowNewsOnlyKey, true);
        return true;
    }));
    AnnounceFile read;
    ASSERT_TRUE(test::ReadAnnounce(kAnnounceFileName, read));
    EXPECT_TRUE(read.Settings().windowNewsOnly);
    EXPECT_EQ(test::RunCli({"config", "window.news-only"}).out, "true\n");
    EXPECT_NE(test::RunCli({"config", "window.news-only", "yes"}).status, 0) << "only true or false";
}

}  // namespace
}  // namespace corvalle
