// The ping run in the real window: the Ping button, timer 1 and the list's selection.
#include "window_fixture.h"

#include "blog_list.h"
#include "ping_run.h"
#include "server_list.h"
#include "support/loopback_server.h"
#include "support/python_peer.h"

#include <wx/app.h>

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
        for (int i = 0; i < n; ++i) list.Add("http://blog" + std::to_string(i) + ".example/", "Blog " + std::to_string(i));
        ASSERT_FALSE(list.Save());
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

    ASSERT_TRUE(test::RunUntil([&] { return finished; }, 20000));
    EXPECT_EQ(statusWhileOpen, wxString::FromUTF8("Ping送信：ブログ 1/2"));
    test::Pump();
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_STATUS)->GetValue(), wxString::FromUTF8("Ping送信：ブログ 2/2"));
    EXPECT_EQ(Ctl(IDC_PING)->GetLabel(), wxString::FromUTF8("Ping送信開始"));
    EXPECT_TRUE(Ctl(IDC_ADD)->IsEnabled());
    EXPECT_TRUE(Ctl(IDC_DELETE)->IsEnabled());
    EXPECT_TRUE(Selection().empty());
    EXPECT_TRUE(g_bIdle);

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
    ASSERT_TRUE(test::RunUntil([&] { return server.requestCount() == 1 && !dlg_->run().inTick(); }, 10000));
    test::Pump();
    EXPECT_EQ(dlg_->timer().GetInterval(), 120000);
    EXPECT_TRUE(dlg_->timer().IsRunning());
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_STATUS)->GetValue(), wxString::FromUTF8("Ping送信待機中：ブログ 1/3"));

    ClickItem(1);  // the blog chosen for the next tick, deselected during the wait
    EXPECT_EQ(Selection(), std::vector<int>{2});
    EXPECT_FALSE(Ctl(IDC_DELETE)->IsEnabled()) << "Delete stays locked during a run";

    messages_.AnswerNext(MsgAnswer::Yes);
    Click(IDC_PING);
    EXPECT_EQ(messages_.shown().back(), run_text::kConfirmAbort);
    EXPECT_FALSE(dlg_->timer().IsRunning());
    EXPECT_EQ(Ctl(IDC_PING)->GetLabel(), wxString::FromUTF8("Ping送信開始"));
    EXPECT_TRUE(Ctl(IDC_ADD)->IsEnabled());
    EXPECT_EQ(Selection(), std::vector<int>{2});
    test::Pump(200);
    EXPECT_EQ(server.requestCount(), 1u);
}

}  // namespace
}  // namespace corvalle
