// The ping run driven without a display: a fake window, a timer the test fires and
// message boxes the test answers, against loopback ping servers.
#include "ping_run.h"
#include "folder.h"
#include "server_list.h"
#include "support/fake_window.h"
#include "support/loopback_server.h"
#include "support/refused_port.h"
#include "support/no_feeds.h"
#include "support/scripted_messages.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <utility>

namespace corvalle {
namespace {

using test::FakeTimer;
using test::FakeWindow;
using test::LoopbackServer;

// Two loopback servers are written to the server file, and the run under test drives a fake window
// and a fake timer whose armed field holds the last delay set, with zero meaning disarmed.
class PingRunTest : public test::InWorkDir {
protected:
    LoopbackServer serverA_, serverB_;
    std::vector<std::string> servers_;
    FakeWindow window_;
    FakeTimer timer_;
    // Refers to the window's own scripted message boxes, so answers queued here are the ones the
    // run sees.
    test::ScriptedMessages& messages_ = window_.messages;
    // Held in an optional so tests can rebuild the run with a different sender, or drop it while a
    // local run is used.
    std::optional<PingRun> run_;

    void SetUp() override {
        servers_ = {serverA_.url("/a"), serverB_.url("/b")};
        WriteServers(servers_);
        // The server file is written before the run is built, in the working directory the fixture
        // provides.
        run_.emplace(Folder("."), window_, timer_);
    }
    // Each URL is written on its own line ending in CR LF.
    static void WriteServers(const std::vector<std::string>& servers) {
        std::string text;
        for (const std::string& s : servers) text += s + "\r\n";
        test::WriteFile(kServerFileName, text);
    }

    // Blog i gets site Blog(i) and title "Blog" plus i, in index order, and the same site list is
    // passed to test::WriteNoFeeds.
    void AddBlogs(int n) {
        std::vector<std::string> sites;
        for (int i = 0; i < n; ++i) {
            sites.push_back(Blog(i));
            window_.AddBlog(sites.back(), "Blog" + std::to_string(i));
        }
        test::WriteNoFeeds(sites);
    }
    // Fires the timer once it is armed; false when it is not.
    bool Tick() {
        if (!timer_.armed) return false;
        // Calls OnTimer directly with the run's timer id, as the window's timer message would.
        run_->OnTimer(kRunTimerId);
        return true;
    }
    // The site URLs that a server received, in order.
    static std::vector<std::string> Sites(const LoopbackServer& server) {
        std::vector<std::string> sites;
        for (const std::string& raw : server.requests()) {
            // 9 is the length of "Referer: "; the value runs up to the CR LF that ends the line.
            auto at = raw.find("Referer: ") + 9;
            sites.push_back(raw.substr(at, raw.find("\r\n", at) - at));
        }
        return sites;
    }
    static std::string Blog(int i) { return "http://blog" + std::to_string(i) + ".example/"; }
};

// Pressing Ping with nothing selected selects every blog in index order. The first tick is armed
// at 1 ms and each later one at 1000 ms when no wait is set. Three blogs times two servers gives
// six exchanges, all counted as failures.
TEST_F(PingRunTest, NoneSelectedSendsAllInIndexOrder) {
    AddBlogs(3);
    run_->OnPing();
    EXPECT_EQ(messages_.shown(), std::vector<std::string>{run_text::kConfirmStart});
    EXPECT_EQ(window_.Selection(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(window_.status, "Ping送信中：ブログ 0/3");
    EXPECT_EQ(window_.button, "中止");
    EXPECT_EQ(timer_.armed, 1);
    EXPECT_FALSE(window_.addEnabled);
    EXPECT_FALSE(run_->idle());

    ASSERT_TRUE(Tick());
    EXPECT_EQ(window_.status, "Ping送信：ブログ 1/3");
    EXPECT_EQ(timer_.armed, 1000);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(window_.status, "Ping送信：ブログ 2/3");
    // Cleared so the comparison below sees only the end message.
    messages_.clear();
    ASSERT_TRUE(Tick());
    EXPECT_EQ(window_.status, "Ping送信終了しました（ブログ 3/3）");
    // The loopback servers answer without XML-RPC: every exchange is a fault.
    EXPECT_EQ(messages_.shown(), std::vector<std::string>{"Ping送信終了しました\n成功 0 件・失敗 6 件・エラー 0 件"});
    EXPECT_FALSE(timer_.armed);
    EXPECT_EQ(window_.button, "Ping送信開始");
    EXPECT_TRUE(window_.addEnabled);
    EXPECT_TRUE(window_.deleteEnabled);
    EXPECT_TRUE(run_->idle());
    EXPECT_EQ(window_.busy, 0);

    const std::vector<std::string> all = {Blog(0), Blog(1), Blog(2)};
    EXPECT_EQ(Sites(serverA_), all);
    EXPECT_EQ(Sites(serverB_), all);
    EXPECT_EQ(window_.statusShown, (std::vector<std::string>{"Ping送信中：ブログ 0/3", "Ping送信：ブログ 1/3",
                                                             "Ping送信：ブログ 2/3", "Ping送信終了しました（ブログ 3/3）"}));
}

// The end message box is modal, so whatever the window shows while it is open is what the user
// sees beside it: the final status and the start button, not the running ones.
TEST_F(PingRunTest, TheStatusLineSaysTheRunEndedBeforeTheEndMessageShows) {
    AddBlogs(1);
    run_->OnPing();
    std::string statusWhileOpen, buttonWhileOpen;
    messages_.whileOpen = [&](const std::string& text) {
        if (text.starts_with(run_text::kFinished)) {
            statusWhileOpen = window_.statusShown.back();
            buttonWhileOpen = window_.button;
        }
    };
    ASSERT_TRUE(Tick());
    EXPECT_EQ(statusWhileOpen, "Ping送信終了しました（ブログ 1/1）") << "never 「Ping送信中：ブログ 0/1」 beside the end message";
    EXPECT_EQ(buttonWhileOpen, "Ping送信開始");
    EXPECT_EQ(window_.statusShown.back(), "Ping送信終了しました（ブログ 1/1）");
}

// Server A answers a well-formed success on every case, while server B succeeds, answers a non-XML
// "no" or is not there at all. A failed answer and a refused connection are counted apart, as
// failures and errors, and any of them turns the end box into one that offers the results.
TEST_F(PingRunTest, TheEndOfARunTellsHowItWentAndOffersTheResults) {
    const std::string ok = "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>"
                           "flerror</name><value><boolean>0</boolean></value></member></struct></value></param>"
                           "</params></methodResponse>";
    test::RefusedPort refusing;
    std::string refused = refusing.url("/gone");
    AddBlogs(2);
    struct Case {
        bool bOk;         // server B answers ok (A always does)
        bool bRefused;    // server B is not there at all
        MsgAnswer answer;  // to the end message
        std::string message;
        MsgButtons buttons;
        int resultsShown;
    } cases[] = {
        {true, false, MsgAnswer::Ok, run_text::kFinished, MsgButtons::Ok, 0},
        {false, false, MsgAnswer::Ok, "Ping送信終了しました\n成功 2 件・失敗 2 件・エラー 0 件", MsgButtons::OkOrResults, 0},
        {false, true, MsgAnswer::Results, "Ping送信終了しました\n成功 2 件・失敗 0 件・エラー 2 件", MsgButtons::OkOrResults, 1},
    };
    serverA_.RespondBody(ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        serverB_.RespondBody(c.bOk ? ok : "no");
        // The server list is rewritten before each case and takes effect at the next press, as
        // EachRunReadsTheServerListAnew shows.
        WriteServers({servers_[0], c.bRefused ? refused : servers_[1]});
        // The same run is reused across cases, so the window's records are reset each time.
        window_.ended.clear();
        window_.resultsShown = 0;
        messages_.endAnswer = c.answer;
        run_->OnPing();
        messages_.clear();
        // Ticks until the timer is left disarmed, which happens only once the run has ended.
        while (Tick()) {
        }
        ASSERT_TRUE(run_->idle());
        EXPECT_EQ(messages_.shown(), std::vector<std::string>{c.message});
        EXPECT_EQ(messages_.buttons(), std::vector<MsgButtons>{c.buttons});
        // Told before the box, which waits for the user.
        EXPECT_EQ(window_.ended, (std::vector<std::pair<std::string, std::size_t>>{{c.message, 0}}));
        EXPECT_EQ(window_.resultsShown, c.resultsShown);
        EXPECT_TRUE(window_.addEnabled);
    }
}

// The blog with no URL and the one repeating Blog(0) are skipped without sending. A sent blog is
// followed by the wait, 60 minutes here, and a skipped one by a 1 ms tick. The skip records keep
// the blog index, the reason and, for a repeat, the index of the blog that first used the URL.
TEST_F(PingRunTest, EachSiteUrlGoesOutOnceAndAnEmptyOneNeverWithNoWaitForWhatIsSkipped) {
    window_.AddBlog(Blog(0), "First");
    window_.AddBlog("", "No URL");
    window_.AddBlog(Blog(0), "Same URL");
    window_.AddBlog(Blog(1), "Second");
    test::WriteNoFeeds({Blog(0), Blog(1)});
    window_.wait = true;
    run_->OnPing();
    ASSERT_TRUE(Tick());
    // The wait flag is set and the interval left at the window's default, which this equality
    // shows to be 60 minutes.
    EXPECT_EQ(timer_.armed, PingRun::WaitMilliseconds(60)) << "a blog that was sent is followed by the wait";
    ASSERT_TRUE(Tick());
    EXPECT_EQ(window_.status, "送信せず：ブログ 2/4");
    EXPECT_EQ(timer_.armed, 1) << "a skipped blog is followed at once";
    ASSERT_TRUE(Tick());
    EXPECT_EQ(timer_.armed, 1);
    ASSERT_TRUE(Tick());
    EXPECT_TRUE(run_->idle());
    EXPECT_EQ(window_.status, "Ping送信終了しました（ブログ 4/4）");

    EXPECT_EQ(Sites(serverA_), (std::vector<std::string>{Blog(0), Blog(1)}));
    ASSERT_EQ(window_.skipped.size(), 2u);
    EXPECT_EQ(window_.skipped[0].first, 1);
    EXPECT_EQ(window_.skipped[0].second.why, BlogSkip::Why::NoSiteUrl);
    EXPECT_EQ(window_.skipped[1].first, 2);
    EXPECT_EQ(window_.skipped[1].second.why, BlogSkip::Why::SameSiteUrl);
    EXPECT_EQ(window_.skipped[1].second.sameAs, 0u);
    EXPECT_TRUE(window_.Selection().empty()) << "skipped blogs leave the queue like sent ones";
}

// Only blogs 1 and 3 go out, and the counts use the two selected rather than the five listed.
TEST_F(PingRunTest, OnlySelectedBlogsAreSent) {
    AddBlogs(5);
    window_.selected[1] = window_.selected[3] = true;
    run_->OnPing();
    EXPECT_EQ(window_.status, "Ping送信中：ブログ 0/2");
    while (Tick()) {
    }
    EXPECT_EQ(Sites(serverA_), (std::vector<std::string>{Blog(1), Blog(3)}));
    EXPECT_EQ(window_.status, "Ping送信終了しました（ブログ 2/2）");
}

// Minutes are clamped to 1 through 300 before the conversion: 0 and -5 give 60000 ms, 301 gives
// 18000000, and INT_MAX gives 18000000 as well, so a huge interval does not wrap.
TEST_F(PingRunTest, WaitUsesTheIntervalClampedToItsRange) {
    AddBlogs(2);
    window_.wait = true;
    window_.interval = 2;
    run_->OnPing();
    ASSERT_TRUE(Tick());
    EXPECT_EQ(timer_.armed, 120000);
    EXPECT_EQ(window_.status, "次のブログまで 2:00（ブログ 1/2）");

    struct Case {
        int minutes, ms;
    } cases[] = {{0, 60000}, {-5, 60000}, {1, 60000}, {300, 18000000}, {301, 18000000}, {2147483647, 18000000}};
    for (const Case& c : cases) EXPECT_EQ(PingRun::WaitMilliseconds(c.minutes), c.ms) << c.minutes;
}

// The wait end is set to the current time plus the interval, so it must fall between the times
// read just before and just after the tick.
TEST_F(PingRunTest, AWaitIsCountedDownToTheSecondAndEndsWithItsTick) {
    AddBlogs(3);
    window_.wait = true;
    window_.interval = 5;
    run_->OnPing();
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(Tick());
    const auto after = std::chrono::steady_clock::now();
    ASSERT_TRUE(window_.waitEnd) << "the window is told when the wait ends";
    EXPECT_EQ(run_->waitEnd(), window_.waitEnd);
    EXPECT_GE(*window_.waitEnd, before + std::chrono::minutes(5));
    EXPECT_LE(*window_.waitEnd, after + std::chrono::minutes(5));
    EXPECT_EQ(window_.status, "次のブログまで 5:00（ブログ 1/3）");

    // What the window's own timer shows as the wait goes by.
    const auto end = *window_.waitEnd;
    using std::chrono::milliseconds;
    // The remaining time is rounded up to whole seconds: 299001 ms counts as 300 s and shows 5:00,
    // 299000 ms shows 4:59, 60500 ms shows 1:01, 1 ms shows 0:01, and a wait already past shows
    // 0:00.
    const std::pair<milliseconds, std::string> left[] = {
        {milliseconds(300000), "5:00"}, {milliseconds(299001), "5:00"}, {milliseconds(299000), "4:59"},
        {milliseconds(61000), "1:01"},  {milliseconds(60500), "1:01"},  {milliseconds(9999), "0:10"},
        {milliseconds(1), "0:01"},      {milliseconds(0), "0:00"},      {milliseconds(-2500), "0:00"},
    };
    for (const auto& [ms, shown] : left)
        EXPECT_EQ(run_->WaitingStatus(end - ms), "次のブログまで " + shown + "（ブログ 1/3）") << ms.count();

    // The tick ends the countdown; the next wait starts one of its own.
    ASSERT_TRUE(Tick());
    // Each change of the wait is reported to the window: the first wait starts, this tick ends it,
    // and the wait after blog 2 starts a new one.
    EXPECT_EQ(window_.waitsTold, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(window_.status, "次のブログまで 5:00（ブログ 2/3）");
    // The tick that sends the last blog ends the run, so no wait follows it.
    ASSERT_TRUE(Tick());
    EXPECT_FALSE(window_.waitEnd);
    EXPECT_FALSE(run_->waitEnd());
    EXPECT_EQ(window_.status, "Ping送信終了しました（ブログ 3/3）");

    // Closing the window ends a wait too.
    window_.selected.assign(3, true);
    run_->OnPing();
    ASSERT_TRUE(Tick());
    ASSERT_TRUE(window_.waitEnd);
    run_->Stop();
    EXPECT_FALSE(window_.waitEnd);
}

// Under an hour reads as m:ss and from 3600 seconds as h:mm:ss; a negative count reads as 0:00.
TEST_F(PingRunTest, CountdownsReadAsMinutesAndSeconds) {
    const std::pair<long long, std::string> cases[] = {{0, "0:00"},       {9, "0:09"},       {59, "0:59"},
                                                       {60, "1:00"},      {299, "4:59"},     {3599, "59:59"},
                                                       {3600, "1:00:00"}, {18000, "5:00:00"}, {-1, "0:00"}};
    for (const auto& [seconds, shown] : cases) EXPECT_EQ(run_text::Countdown(seconds), shown) << seconds;
}

// The selection is read again at each tick, so blog 2, picked during the wait, is sent and raises
// the total from 2 to 3.
TEST_F(PingRunTest, SelectingDuringAWaitJoinsTheRun) {
    AddBlogs(3);
    window_.selected[0] = window_.selected[1] = true;
    window_.wait = true;
    run_->OnPing();
    ASSERT_TRUE(Tick());
    window_.selected[2] = true;
    ASSERT_TRUE(Tick());
    ASSERT_TRUE(Tick());
    EXPECT_EQ(window_.status, "Ping送信終了しました（ブログ 3/3）") << "the blog that joined is counted";
    EXPECT_EQ(Sites(serverA_), (std::vector<std::string>{Blog(0), Blog(1), Blog(2)}));
}

// Clearing the selection after the first tick still lets the run send blog 1 and end; the total
// stays at the 3 counted at the start.
TEST_F(PingRunTest, DeselectingEverythingStillSendsTheChosenBlog) {
    AddBlogs(3);
    run_->OnPing();
    ASSERT_TRUE(Tick());
    window_.selected.assign(3, false);
    ASSERT_TRUE(Tick());
    EXPECT_TRUE(run_->idle());
    EXPECT_EQ(Sites(serverA_), (std::vector<std::string>{Blog(0), Blog(1)}));
    EXPECT_EQ(window_.status, "Ping送信終了しました（ブログ 2/3）");
}

// A Yes to the abort question disarms the timer, ends the wait and restores the idle controls at
// once. The blogs not yet sent stay selected, so the next press starts a fresh run of two with its
// counts from 0.
TEST_F(PingRunTest, AbortAnsweredYesStopsAndResumesWithTheRest) {
    AddBlogs(3);
    window_.wait = true;
    run_->OnPing();
    ASSERT_TRUE(Tick());
    messages_.clear();
    messages_.AnswerNext(MsgAnswer::Yes);
    run_->OnPing();
    EXPECT_EQ(messages_.shown(), std::vector<std::string>{run_text::kConfirmAbort});
    EXPECT_FALSE(timer_.armed);
    EXPECT_EQ(window_.button, "Ping送信開始");
    EXPECT_TRUE(window_.addEnabled);
    EXPECT_TRUE(run_->idle());
    EXPECT_EQ(window_.status, "中止しました（ブログ 1/3）");
    EXPECT_EQ(window_.statusShown.back(), window_.status) << "shown at once";
    EXPECT_FALSE(window_.waitEnd) << "the countdown ends with the run";
    EXPECT_EQ(window_.Selection(), (std::vector<int>{1, 2}));
    EXPECT_EQ(serverA_.requestCount(), 1u);

    run_->OnPing();
    EXPECT_EQ(window_.status, "Ping送信中：ブログ 0/2");
    while (Tick()) {
    }
    EXPECT_EQ(Sites(serverA_), (std::vector<std::string>{Blog(0), Blog(1), Blog(2)}));
}

// Answering No leaves the timer, the button and the run as they were, and the next tick finishes
// it.
TEST_F(PingRunTest, AbortAnsweredNoLeavesTheRunGoing) {
    AddBlogs(2);
    run_->OnPing();
    ASSERT_TRUE(Tick());
    messages_.AnswerNext(MsgAnswer::No);
    run_->OnPing();
    EXPECT_FALSE(run_->idle());
    EXPECT_EQ(timer_.armed, 1000);
    EXPECT_EQ(window_.button, "中止");
    ASSERT_TRUE(Tick());
    EXPECT_TRUE(run_->idle());
}

// A tick handled while the abort question is open sends the only blog and ends the run, so the Yes
// that follows finds nothing left to stop.
TEST_F(PingRunTest, TickDuringTheAbortQuestionCanCompleteTheRun) {
    AddBlogs(1);
    run_->OnPing();
    messages_.whileOpen = [&](const std::string& text) {
        if (text == run_text::kConfirmAbort) Tick();
    };
    messages_.AnswerNext(MsgAnswer::Yes);
    run_->OnPing();
    EXPECT_TRUE(run_->idle());
    EXPECT_EQ(serverA_.requestCount(), 1u);
    EXPECT_EQ(window_.button, "Ping送信開始");
}

// With no server file the run still takes one tick per blog and ends with the plain finished
// message, since no exchange failed. The fixture's run is dropped so only this local run uses
// window_ and timer_.
TEST_F(PingRunTest, EmptyServerListStillWalksEveryBlog) {
    std::filesystem::remove(kServerFileName);
    run_.reset();
    PingRun run(Folder("."), window_, timer_);
    AddBlogs(2);
    run.OnPing();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(timer_.armed);
        run.OnTimer(kRunTimerId);
    }
    EXPECT_EQ(window_.status, "Ping送信終了しました（ブログ 2/2）");
    EXPECT_EQ(messages_.shown().back(), run_text::kFinished);
}

// No blogs at all gives the message asking for them; nothing is armed.
TEST_F(PingRunTest, EmptyListAsksForBlogs) {
    run_->OnPing();
    EXPECT_EQ(messages_.shown(), std::vector<std::string>{run_text::kNoBlogs});
    EXPECT_TRUE(run_->idle());
    EXPECT_FALSE(timer_.armed);
}

// Each of the three presses saves the blog file and reads the fields with a prompt, whatever the
// answer to its question.
TEST_F(PingRunTest, EveryPressSavesTheBlogFileEvenWhenAnsweredNo) {
    AddBlogs(1);
    messages_.AnswerNext(MsgAnswer::No);
    run_->OnPing();
    EXPECT_EQ(window_.saves, 1);
    EXPECT_TRUE(std::filesystem::exists(kBlogFileName));
    EXPECT_FALSE(timer_.armed);
    run_->OnPing();
    messages_.AnswerNext(MsgAnswer::No);
    run_->OnPing();
    EXPECT_EQ(window_.saves, 3);
    EXPECT_EQ(window_.reads, 3);
}

// The sender re-arms the timer and calls OnTimer from inside the tick; that nested call must be
// ignored, so only blog 0 is sent and blog 1 stays queued.
TEST_F(PingRunTest, TicksNeverNest) {
    AddBlogs(2);
    // A sender that lets a due tick try to run, as a message loop inside a tick would.
    run_.reset();
    run_.emplace(Folder("."), window_, timer_, [&](const std::string&, const std::string&, const std::string&) {
        timer_.Arm(kRunTimerId, 1);
        run_->OnTimer(kRunTimerId);
    });
    run_->OnPing();
    ASSERT_TRUE(Tick());
    EXPECT_EQ(run_->m_nSent, 1);
    EXPECT_EQ(window_.Selection(), std::vector<int>{1});
}

// Delete is disabled from the press until the tick that ends the run.
TEST_F(PingRunTest, DeleteIsLockedForTheWholeRun) {
    AddBlogs(2);
    window_.deleteEnabled = true;
    run_->OnPing();
    EXPECT_FALSE(window_.deleteEnabled);
    ASSERT_TRUE(Tick());
    EXPECT_FALSE(window_.deleteEnabled);
    ASSERT_TRUE(Tick());
    EXPECT_TRUE(window_.deleteEnabled);
}

// Both blogs are removed after the press, so the tick finds no record; the run then ends as
// completed with no request sent.
TEST_F(PingRunTest, TickWithoutARecordEndsTheRunAsCompleted) {
    AddBlogs(2);
    run_->OnPing();
    window_.blogs.Remove(1);
    window_.blogs.Remove(0);
    window_.selected.clear();
    ASSERT_TRUE(Tick());
    EXPECT_TRUE(run_->idle());
    EXPECT_EQ(messages_.shown().back(), run_text::kFinished);
    EXPECT_EQ(serverA_.requestCount(), 0u);
}

// A sender that holds each tick's report until the test delivers it, as a worker thread
// would while its pings are in flight.
class HeldSender : public TickSender {
public:
    // Jobs are kept in the order started, and their completion callbacks wait in a FIFO queue
    // until Deliver.
    std::vector<TickJob> jobs;
    std::deque<std::function<void(BlogReport)>> pending;
    int cancels = 0, joins = 0;
    void Start(TickJob job, std::function<void(BlogReport)> done) override {
        jobs.push_back(std::move(job));
        pending.push_back(std::move(done));
    }
    void Cancel() override { ++cancels; }
    void Join() override { ++joins; }
    // Reports the oldest job; a cancelled one reports that it was.
    void Deliver(bool everyServer) {
        BlogReport report;
        report.cancelled = !everyServer;
        auto done = std::move(pending.front());
        pending.pop_front();
        done(std::move(report));
    }
};

// While a tick's pings are held, the run stays in the tick: busy is set, the selection and timer
// are untouched and a timer message is ignored. Aborting then cancels the sender, keeps the blog
// in flight queued and ignores its late report. A later run sends the same blog again, and only
// its delivered report removes it and arms the next tick.
TEST_F(PingRunTest, TheRestOfATickWaitsForItsPingsAndAbortDuringThemKeepsTheBlog) {
    auto held = std::make_unique<HeldSender>();
    HeldSender& sender = *held;
    run_.reset();
    run_.emplace(Folder("."), window_, timer_, std::move(held));
    AddBlogs(2);
    run_->OnPing();
    ASSERT_TRUE(Tick());
    ASSERT_EQ(sender.jobs.size(), 1u);
    EXPECT_EQ(sender.jobs[0].site, Blog(0));
    EXPECT_EQ(sender.jobs[0].servers->urls, servers_);
    EXPECT_TRUE(run_->inTick());
    EXPECT_EQ(window_.busy, 1);
    EXPECT_EQ(window_.Selection(), (std::vector<int>{0, 1})) << "nothing changes until the pings end";
    EXPECT_FALSE(timer_.armed);
    run_->OnTimer(kRunTimerId);
    EXPECT_EQ(sender.jobs.size(), 1u) << "no tick while pings are in flight";

    messages_.AnswerNext(MsgAnswer::Yes);
    run_->OnPing();
    EXPECT_EQ(sender.cancels, 1);
    EXPECT_FALSE(run_->inTick());
    EXPECT_EQ(window_.busy, 0);
    EXPECT_TRUE(run_->idle());
    EXPECT_EQ(window_.status, "中止しました（ブログ 0/2）") << "the blog in flight did not go out";
    EXPECT_EQ(window_.Selection(), (std::vector<int>{0, 1})) << "the blog in flight stays queued";
    sender.Deliver(false);  // the cancelled worker reports late: nothing happens
    EXPECT_EQ(window_.Selection(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(timer_.armed);

    run_->OnPing();
    EXPECT_EQ(window_.status, "Ping送信中：ブログ 0/2");
    ASSERT_TRUE(Tick());
    EXPECT_EQ(sender.jobs.back().site, Blog(0)) << "the next run sends it again";
    sender.Deliver(true);
    EXPECT_EQ(window_.Selection(), std::vector<int>{1});
    EXPECT_EQ(timer_.armed, 1000);
    EXPECT_EQ(window_.status, "Ping送信：ブログ 1/2");

    ASSERT_TRUE(Tick());
    // Shutdown cancels the worker of the tick still in flight and joins it.
    run_->Shutdown();
    EXPECT_GE(sender.cancels, 2);
    EXPECT_GE(sender.joins, 1);
}

// Only the press reads the fields with a prompt; each of the three ticks reads them quietly at its
// start and at its end, six reads in all.
TEST_F(PingRunTest, TicksReadTheFieldsWithoutPrompting) {
    AddBlogs(3);
    run_->OnPing();
    while (Tick()) {
    }
    EXPECT_EQ(window_.reads, 1) << "only the button reads the fields with a prompt";
    EXPECT_EQ(window_.quietReads, 6) << "each tick reads them at its start and its end";
}

TEST_F(PingRunTest, EveryExchangeOfAWindowRunIsLogged) {
    serverA_.RespondBody("<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>"
                         "flerror</name><value><boolean>0</boolean></value></member></struct></value></param>"
                         "</params></methodResponse>");
    AddBlogs(2);
    run_->OnPing();
    while (Tick()) {
    }
    auto lines = ReadLastRuns(1, kRunLogFileName).value();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].via, "window");
    EXPECT_EQ(lines[0].result.status, PingStatus::Ok);
    EXPECT_EQ(lines[1].result.status, PingStatus::Fault);
    EXPECT_EQ(lines[1].result.server, servers_[1]);
    EXPECT_EQ(lines[3].result.site, Blog(1));
    EXPECT_FALSE(run_->logError());
}

// The file is rewritten between runs, and the second press picks up the new list, so server A sees
// only the first run's request.
TEST_F(PingRunTest, EachRunReadsTheServerListAnew) {
    AddBlogs(1);
    run_->OnPing();
    while (Tick()) {
    }
    LoopbackServer added;
    WriteServers({added.url("/new")});  // edited while the window is open
    run_->OnPing();
    while (Tick()) {
    }
    EXPECT_EQ(serverA_.requestCount(), 1u);
    EXPECT_EQ(added.requestCount(), 1u) << "the second run uses the new list";
}

// A directory with the server file's name makes the list unreadable; the message starts with the
// unreadable text and nothing is armed.
TEST_F(PingRunTest, AServerListThatCannotBeReadStartsNothing) {
    AddBlogs(1);
    std::filesystem::remove(kServerFileName);
    std::filesystem::create_directory(kServerFileName);
    run_->OnPing();
    EXPECT_EQ(messages_.shown().back().rfind(run_text::kServerFileUnreadable, 0), 0u) << messages_.shown().back();
    EXPECT_TRUE(run_->idle());
    EXPECT_FALSE(timer_.armed);
}

TEST_F(PingRunTest, TheRunHoldsTheFolderFromItsStartToItsEnd) {
    AddBlogs(2);
    window_.wait = true;
    run_->OnPing();
    EXPECT_TRUE(std::holds_alternative<RunRefusal>(FolderRun::Begin(Folder("."), "cli"))) << "held from the start";
    ASSERT_TRUE(Tick());
    // With the default 60-minute interval the countdown passes an hour and so shows hours.
    EXPECT_EQ(window_.status, "次のブログまで 1:00:00（ブログ 1/2）");
    EXPECT_TRUE(std::holds_alternative<RunRefusal>(FolderRun::Begin(Folder("."), "cli"))) << "held during the wait";
    ASSERT_TRUE(Tick());
    EXPECT_TRUE(run_->idle());
    EXPECT_FALSE(std::holds_alternative<RunRefusal>(FolderRun::Begin(Folder("."), "cli"))) << "free once the run ended";

    // Another run holds the folder: Ping tells so and starts nothing.
    auto other = FolderRun::Begin(Folder("."), "cli");
    ASSERT_FALSE(std::holds_alternative<RunRefusal>(other));
    messages_.clear();
    run_->OnPing();
    EXPECT_EQ(messages_.shown(), (std::vector<std::string>{run_text::kConfirmStart, run_text::kRunBusy}));
    EXPECT_TRUE(run_->idle());
    EXPECT_FALSE(timer_.armed);
    EXPECT_EQ(serverA_.requestCount(), 2u);
}

}  // namespace
}  // namespace corvalle
