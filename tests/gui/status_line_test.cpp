// The status line tells the truth under real clicks, with and without a window manager:
// it says the run ended before the end message shows, counts a wait down second by
// second, and says a run was aborted; the Ping button reads 「Ping送信開始」 whenever no
// run is in progress and 「中止」 while one is.
#include "window_fixture.h"

#include "private_display.h"
#include "server_list.h"
#include "support/no_feeds.h"
#include "support/python_peer.h"
#include "x_input.h"

namespace corvalle {
namespace {

using Manager = test::PrivateDisplay::Manager;

class StatusLineTest : public test::WindowTest, public testing::WithParamInterface<Manager> {
protected:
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
    wxString Status() { return Ctl<wxTextCtrl>(IDC_STATUS)->GetValue(); }
    wxString Button() { return Ctl(IDC_PING)->GetLabel(); }
    static wxString U8(const char* text) { return wxString::FromUTF8(text); }
};

TEST_P(StatusLineTest, SaysTheEndTheWaitLeftAndTheAbort) {
    if (!test::InOwnProcess(GetParam())) return;
    test::PythonPeer server("ping_server.py", {"ok"});
    test::WriteToolInfo("状態表示のテスト", "about:blank");
    test::WriteFile(kServerFileName, server.url("/RPC2") + "\r\n");
    Blogs(1);
    ASSERT_TRUE(Open());
    EXPECT_EQ(Button(), U8("Ping送信開始")) << "before any run";

    // One blog to the end: the end message never shows beside 「Ping送信中：ブログ 0/1」.
    wxString statusWhileOpen, buttonWhileOpen;
    messages_.whileOpen = [&](const std::string& text) {
        if (text.starts_with(run_text::kFinished)) {
            statusWhileOpen = Status();
            buttonWhileOpen = Button();
        }
    };
    test::ClickOn(*Ctl(IDC_PING));
    ASSERT_TRUE(test::WaitFor([&] { return !statusWhileOpen.empty() && dlg_->run().idle(); }, "the run ended"));
    EXPECT_EQ(statusWhileOpen, U8("Ping送信終了しました（ブログ 1/1）"));
    EXPECT_EQ(buttonWhileOpen, U8("Ping送信開始"));
    EXPECT_EQ(Status(), U8("Ping送信終了しました（ブログ 1/1）"));
    EXPECT_EQ(Button(), U8("Ping送信開始")) << "after a run, as before it";

    // Two blogs a minute apart: the wait counts down, then 中止.
    dlg_.reset();
    Blogs(2);
    ASSERT_TRUE(Open());
    test::ClickOn(*Ctl(IDC_WAIT));
    ASSERT_TRUE(test::WaitFor([&] { return Ctl<wxCheckBox>(IDC_WAIT)->GetValue(); }, "the wait was ticked"));
    Type(IDC_INTERVAL, "1");
    test::ClickOn(*Ctl(IDC_PING));
    ASSERT_TRUE(test::WaitFor([&] { return Status().StartsWith(U8("次のブログまで ")); }, "the run waited after its first blog"));
    EXPECT_EQ(Button(), U8("中止"));
    const wxString first = Status();
    EXPECT_TRUE(first == U8("次のブログまで 1:00（ブログ 1/2）") || first == U8("次のブログまで 0:59（ブログ 1/2）")) << first;
    wxString later;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            later = Status();
            return later != first;
        },
        "the countdown moved"));
    EXPECT_TRUE(later == U8("次のブログまで 0:59（ブログ 1/2）") || later == U8("次のブログまで 0:58（ブログ 1/2）"))
        << later;

    messages_.AnswerNext(MsgAnswer::Yes);
    test::ClickOn(*Ctl(IDC_PING));
    ASSERT_TRUE(test::WaitFor([&] { return dlg_->run().idle(); }, "中止 ended the run"));
    EXPECT_EQ(Status(), U8("中止しました（ブログ 1/2）"));
    EXPECT_EQ(Button(), U8("Ping送信開始"));
    test::RunQueuedEvents();
    EXPECT_FALSE(dlg_->countdown().IsRunning());
    EXPECT_EQ(Status(), U8("中止しました（ブログ 1/2）")) << "no countdown writes over it";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, StatusLineTest, testing::Values(Manager::None, Manager::Openbox),
                         [](const testing::TestParamInfo<Manager>& p) {
                             return p.param == Manager::None ? std::string("NoManager") : std::string("Openbox");
                         });

}  // namespace
}  // namespace corvalle
