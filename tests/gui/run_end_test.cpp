// What the user is told: message boxes with Japanese buttons whatever the locale, the
// end of a run that says how it went (and reaches the desktop when the window is in the
// background), and each blog's site URL as the list's tooltip.
#include "window_fixture.h"

#include "codepage.h"
#include "private_display.h"
#include "server_list.h"
#include "support/python_peer.h"
#include "wx_message_box.h"
#include "x_input.h"

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace corvalle {
namespace {

class RunEndTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        test::WriteToolInfo("終わりのテスト", "about:blank");
        BlogList blogs;
        blogs.Add("http://a.example/blog/", *Utf8ToCp932("日記"));
        blogs.Add("http://b.example/news/", "News");
        ASSERT_TRUE(blogs.Save(kBlogFileName));
    }
    // Runs every blog to the end through the window; the last box shown is its end.
    void RunToTheEnd() {
        messages_.clear();
        Click(IDC_PING);
        ASSERT_TRUE(test::WaitFor([&] { return messages_.shown().size() >= 2 && dlg_->run().idle(); }, "the run ended with its end message"));
    }
};

// Answers a message box without showing it, and keeps what its buttons say.
class LabelHook : public wxModalDialogHook {
public:
    int answer = wxID_NONE;
    wxString yes, no, ok;
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box) return wxID_NONE;
        yes = box->GetYesLabel();
        no = box->GetNoLabel();
        ok = box->GetOKLabel();
        return answer;
    }
    void Exit(wxDialog*) override {}
};

TEST(MessageBoxTest, ButtonsAreJapaneseAndAnswerAsAsked) {
    const wxString yes = wxString::FromUTF8("はい"), no = wxString::FromUTF8("いいえ"), ok = "OK",
                   results = wxString::FromUTF8("送信結果");
    struct Case {
        MsgButtons buttons;
        int pressed;  // what the box returns
        MsgAnswer answer;
        std::vector<wxString> labels;  // yes, no / ok as the buttons read
    } cases[] = {
        {MsgButtons::Ok, wxID_OK, MsgAnswer::Ok, {ok}},
        {MsgButtons::YesNo, wxID_YES, MsgAnswer::Yes, {yes, no}},
        {MsgButtons::YesNo, wxID_NO, MsgAnswer::No, {yes, no}},
        {MsgButtons::YesNo, wxID_CANCEL, MsgAnswer::No, {yes, no}},  // Esc
        {MsgButtons::OkOrResults, wxID_YES, MsgAnswer::Ok, {ok, results}},
        {MsgButtons::OkOrResults, wxID_NO, MsgAnswer::Results, {ok, results}},
        {MsgButtons::OkOrResults, wxID_CANCEL, MsgAnswer::Ok, {ok, results}},  // Esc, the close box
    };
    for (const Case& c : cases) {
        LabelHook hook;
        hook.answer = c.pressed;
        hook.Register();
        EXPECT_EQ(ShowWxMessageBox("テスト", c.buttons), c.answer) << c.pressed;
        hook.Unregister();
        if (c.buttons == MsgButtons::Ok) {
            EXPECT_EQ(hook.ok, c.labels[0]);
        } else {
            EXPECT_EQ(hook.yes, c.labels[0]);
            EXPECT_EQ(hook.no, c.labels[1]);
        }
    }
}

TEST_F(RunEndTest, TheEndSaysHowTheRunWentAndOffersItsResults) {
    test::PythonPeer ok("ping_server.py", {"ok"}), refusing("ping_server.py", {"flerror"});
    test::WriteFile(kServerFileName, ok.url("/RPC2") + "\r\n");
    ASSERT_TRUE(Open());
    std::vector<wxString> notified;
    dlg_->SetNotifier([&](const wxString& text) { notified.push_back(text); });
    RunToTheEnd();
    EXPECT_EQ(messages_.shown().back(), run_text::kFinished);
    EXPECT_EQ(messages_.buttons().back(), MsgButtons::Ok);

    test::WriteFile(kServerFileName, ok.url("/RPC2") + "\r\n" + refusing.url("/RPC2") + "\r\n");
    messages_.endAnswer = MsgAnswer::Results;
    RunToTheEnd();
    EXPECT_EQ(messages_.shown().back(), "Ping送信終了しました\n成功 2 件・失敗 2 件・エラー 0 件");
    EXPECT_EQ(messages_.buttons().back(), MsgButtons::OkOrResults);
    ASSERT_TRUE(dlg_->results()) << "「送信結果」 in the box opens the results";
    EXPECT_TRUE(dlg_->results()->IsShown());
    EXPECT_EQ(dlg_->results()->summary(), wxString::FromUTF8("成功 2 件・失敗 2 件・エラー 0 件"));
}

TEST_F(RunEndTest, ARunThatEndsBehindOtherWindowsTellsTheDesktop) {
    if (!test::InOwnProcess(test::PrivateDisplay::Manager::Openbox)) return;
    test::PythonPeer refusing("ping_server.py", {"flerror"});
    test::WriteFile(kServerFileName, refusing.url("/RPC2") + "\r\n");
    ASSERT_TRUE(Open());
    std::vector<wxString> notified;
    dlg_->SetNotifier([&](const wxString& text) { notified.push_back(text); });
    test::ClickOn(*dlg_->FindWindow("label_minutes"));
    ASSERT_TRUE(test::WaitFor([&] { return dlg_->IsActive(); }, "the main window was active"));
    RunToTheEnd();
    EXPECT_TRUE(notified.empty()) << "the user is looking at the window";

    test::ClickOn(*Ctl(IDC_RESULTS));  // the new dialog takes the focus
    ASSERT_TRUE(test::WaitFor([&] { return dlg_->results() && !dlg_->IsActive(); }, "「送信結果」 opened and took the focus from the main window"));
    RunToTheEnd();
    EXPECT_EQ(notified, std::vector<wxString>{wxString::FromUTF8(messages_.shown().back())});
    EXPECT_EQ(messages_.shown().back(), "Ping送信終了しました\n成功 0 件・失敗 2 件・エラー 0 件");
}

TEST_F(RunEndTest, TheListShowsEachBlogsSiteUrlAsItsTooltip) {
    ASSERT_TRUE(Open());
    CBlogListBox* list = dlg_->list();
    auto pointAt = [&](int y) {
        wxMouseEvent move(wxEVT_MOTION);
        move.SetPosition(wxPoint(10, y));
        move.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(move);
        return list->GetToolTipText();
    };
    const int row = list->GetItemRect(0).height;
    EXPECT_EQ(pointAt(row / 2), "http://a.example/blog/");
    EXPECT_EQ(pointAt(row + row / 2), "http://b.example/news/");
    EXPECT_EQ(pointAt(row * 3 + 2), wxString()) << "below the last blog";
    EXPECT_EQ(pointAt(row / 2), "http://a.example/blog/");
}

}  // namespace
}  // namespace corvalle
