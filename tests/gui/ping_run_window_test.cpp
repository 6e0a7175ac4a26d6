// The ping run in the real window: the Ping button, timer 1 and the list's selection.
#include "window_fixture.h"
#include "folder.h"

#include "blog_list.h"
#include "ping_run.h"
#include "server_list.h"
#include "support/loopback_server.h"
#include "support/refused_port.h"
#include "support/no_feeds.h"
#include "support/python_peer.h"

#include "run_log.h"

#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

namespace corvalle {
namespace {

class PingRunWindowTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        test::WriteToolInfo("Ping", "about:blank");
    }
    void Blogs(int n) {
        BlogList list;
        std::vector<std::string> sites;
        for (int i = 0; i < n; ++i) {
            sites.push_back("http://blog" + std::to_string(i) + ".example/");
            list.Add(sites.back(), "Blog " + std::to_string(i));
        }
        ASSERT_TRUE(list.Save(kBlogFileName));
        test::WriteNoFeeds(sites);
    }
};

TEST_F(PingRunWindowTest, RealTimerSendsEveryBlogToEveryServerInOrder) {
    test::PythonPeer server("ping_server.py", {"ok"});
    Blogs(2);
    test::WriteFile(kServerFileName, server.url("/RPC2") + "\r\n" + server.url("/RPC2") + "\r\n");
    ASSERT_TRUE(Open());
    bool finished = false;
    wxString statusWhileOpen;
    messages_.whileOpen = [&](const std::string& text) {
        if (text == run_text::kFinished) {
            finished = true;
            statusWhileOpen = Ctl<wxTextCtrl>(IDC_STATUS)->GetValue();
        }
    };
    Click(IDC_PING);
    EXPECT_EQ(messages_.shown().at(0), run_text::kConfirmStart);
    EXPECT_EQ(Ctl(IDC_PING)->GetLabel(), wxString::FromUTF8("中止"));
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_STATUS)->GetValue(), wxString::FromUTF8("Ping送信中：ブログ 0/2"));
    EXPECT_FALSE(Ctl(IDC_ADD)->IsEnabled());
    EXPECT_FALSE(Ctl(IDC_DELETE)->IsEnabled());

    ASSERT_TRUE(test::WaitFor([&] { return finished; }, "the run's end message showed"));
    EXPECT_EQ(statusWhileOpen, wxString::FromUTF8("Ping送信終了しました（ブログ 2/2）"))
        << "the status line says so before the end message waits for the user";
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_STATUS)->GetValue(), wxString::FromUTF8("Ping送信終了しました（ブログ 2/2）"));
    EXPECT_EQ(Ctl(IDC_PING)->GetLabel(), wxString::FromUTF8("Ping送信開始"));
    EXPECT_TRUE(Ctl(IDC_ADD)->IsEnabled());
    EXPECT_TRUE(Ctl(IDC_DELETE)->IsEnabled());
    EXPECT_TRUE(Selection().empty());
    EXPECT_TRUE(dlg_->run().idle());

    auto calls = server.ReadCalls(4);
    EXPECT_EQ(calls, (std::vector<std::string>{"Blog+0\thttp://blog0.example/", "Blog+0\thttp://blog0.example/",
                                               "Blog+1\thttp://blog1.example/", "Blog+1\thttp://blog1.example/"}));
}

TEST_F(PingRunWindowTest, WaitArmsTheTimerForTheIntervalAndAbortKeepsTheRest) {
    test::LoopbackServer server;
    Blogs(3);
    test::WriteFile(kServerFileName, server.url("/RPC2") + "\n");
    ASSERT_TRUE(Open());
    ToggleWait();
    Type(IDC_INTERVAL, "2");
    Click(IDC_PING);
    ASSERT_TRUE(test::WaitFor([&] { return server.requestCount() == 1 && !dlg_->run().inTick(); },
                              "the first blog was sent and its tick ended"));
    test::WaitFor([&] { return dlg_->timer().IsRunning(); }, "the timer was armed for the wait");
    EXPECT_EQ(dlg_->timer().GetInterval(), 120000);
    EXPECT_TRUE(dlg_->timer().IsRunning());
    EXPECT_TRUE(Ctl<wxTextCtrl>(IDC_STATUS)->GetValue().StartsWith(wxString::FromUTF8("次のブログまで ")))
        << Ctl<wxTextCtrl>(IDC_STATUS)->GetValue();
    EXPECT_TRUE(dlg_->countdown().IsRunning()) << "the wait is counted down";

    ClickItem(1);  // the blog chosen for the next tick, deselected during the wait
    EXPECT_EQ(Selection(), std::vector<int>{2});
    EXPECT_FALSE(Ctl(IDC_DELETE)->IsEnabled()) << "Delete stays locked during a run";

    messages_.AnswerNext(MsgAnswer::Yes);
    Click(IDC_PING);
    EXPECT_EQ(messages_.shown().back(), run_text::kConfirmAbort);
    EXPECT_FALSE(dlg_->timer().IsRunning());
    EXPECT_EQ(Ctl(IDC_PING)->GetLabel(), wxString::FromUTF8("Ping送信開始"));
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_STATUS)->GetValue(), wxString::FromUTF8("中止しました（ブログ 1/3）"));
    EXPECT_FALSE(dlg_->countdown().IsRunning());
    EXPECT_TRUE(Ctl(IDC_ADD)->IsEnabled());
    EXPECT_EQ(Selection(), std::vector<int>{2});
    test::RunQueuedEvents();  // anything the abort left queued has had its chance to send
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(PingRunWindowTest, TheWindowTakesInputDuringASendAndAbortCancelsItAtOnce) {
    test::LoopbackServer server;
    server.SetMode(test::LoopbackServer::Mode::Silent);
    Blogs(2);
    test::WriteFile(kServerFileName, server.url("/RPC2") + "\n");
    ASSERT_TRUE(Open());
    Click(IDC_PING);
    ASSERT_TRUE(test::WaitFor([&] { return server.requestCount() == 1; }, "the server got the first blog"));
    EXPECT_TRUE(dlg_->run().inTick());

    // Events keep flowing while the server says nothing: a timer fires, typing stays. Well
    // before the send's 30 s time-out, which a blocked thread would wait for.
    bool fired = false;
    wxTimer probe;
    probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { fired = true; });
    probe.StartOnce(20);
    EXPECT_TRUE(test::WaitFor([&] { return fired; }, "a timer fired during the send", 15000))
        << "the window's thread is free";
    Type(IDC_URL, "http://typed.during.send/");

    messages_.AnswerNext(MsgAnswer::Yes);
    Click(IDC_PING);
    EXPECT_EQ(messages_.shown().back(), run_text::kConfirmAbort);
    EXPECT_FALSE(dlg_->run().inTick());
    EXPECT_EQ(Selection(), (std::vector<int>{0, 1})) << "the blog in flight stays selected";
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_URL)->GetValue(), "http://typed.during.send/");

    // The next run sends that blog again at once: it does not wait for the cancelled send's
    // 30 s time-out.
    server.SetMode(test::LoopbackServer::Mode::Respond);
    wxStopWatch watch;
    Click(IDC_PING);
    ASSERT_TRUE(test::WaitFor([&] { return server.requestCount() == 2; }, "the next run sent the blog again"));
    EXPECT_LT(watch.Time(), 15000) << "well within the cancelled send's 30 s time-out";
    EXPECT_NE(server.requests()[1].find("Referer: http://blog0.example/"), std::string::npos);
}

TEST_F(PingRunWindowTest, ClosingDuringASendEndsPromptlyAndSavesTheList) {
    test::LoopbackServer server;
    server.SetMode(test::LoopbackServer::Mode::Silent);
    Blogs(2);
    const std::string before = test::ReadFile(kBlogFileName);
    test::WriteFile(kServerFileName, server.url("/RPC2") + "\n");
    ASSERT_TRUE(Open());
    Click(IDC_PING);
    ASSERT_TRUE(test::WaitFor([&] { return server.requestCount() == 1; }, "the server got the first blog"));
    wxStopWatch watch;
    Click(IDC_CLOSE);
    EXPECT_TRUE(dlg_->closing());
    EXPECT_FALSE(dlg_->closed()) << "the window's thread does not wait in the click for the send to end";
    ASSERT_TRUE(test::WaitFor([&] { return dlg_->closed(); }, "the send's end event finished the close"));
    EXPECT_LT(watch.Time(), 15000) << "well within the send's 30 s time-out, which the close does not wait for";
    EXPECT_FALSE(dlg_->run().inTick());
    EXPECT_FALSE(dlg_->run().sending());
    EXPECT_EQ(test::ReadFile(kBlogFileName), before) << "the blog file is whole";
}

TEST_F(PingRunWindowTest, AnInvalidIntervalTypedDuringARunDoesNotStopTheNextTick) {
    test::PythonPeer server("ping_server.py", {"ok"});
    Blogs(2);
    test::WriteFile(kServerFileName, server.url("/RPC2") + "\n");
    ASSERT_TRUE(Open());
    Click(IDC_PING);
    Type(IDC_INTERVAL, "abc");
    bool finished = false;
    messages_.whileOpen = [&](const std::string& text) { finished = finished || text == run_text::kFinished; };
    ASSERT_TRUE(test::WaitFor([&] { return finished; }, "the run's end message showed"));
    EXPECT_EQ(messages_.shown(), (std::vector<std::string>{run_text::kConfirmStart, run_text::kFinished}))
        << "no prompt stalled the run";
    EXPECT_EQ(server.ReadCalls(2).size(), 2u);
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_INTERVAL)->GetValue(), "abc") << "a tick never writes over what the user typed";
}

TEST_F(PingRunWindowTest, AWindowRunLogsOkFaultAndErrorLines) {
    test::PythonPeer ok("ping_server.py", {"ok"});
    test::PythonPeer flerror("ping_server.py", {"flerror"});
    test::RefusedPort refusing;
    std::string refused = refusing.url("/RPC2");
    Blogs(1);
    test::WriteFile(kServerFileName, ok.url("/RPC2") + "\n" + flerror.url("/RPC2") + "\n" + refused + "\n");
    ASSERT_TRUE(Open());
    Click(IDC_PING);
    ASSERT_TRUE(test::WaitFor([&] { return dlg_->run().idle(); }, "the run ended"));
    auto lines = ReadLastRuns(1, kRunLogFileName).value();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].via, "window");
    EXPECT_EQ(lines[0].result.status, PingStatus::Ok);
    EXPECT_EQ(lines[1].result.status, PingStatus::Fault);
    EXPECT_EQ(lines[2].result.status, PingStatus::Error);
    EXPECT_EQ(lines[2].result.title, "Blog 0");
}

}  // namespace
}  // namespace corvalle
