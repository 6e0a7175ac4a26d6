// No edit is lost on the way out: closing the program by 「終了」, the close box or the
// session ending asks first while 送信先サーバー or 「ブログの設定」 holds changes not
// saved, naming the dialog; Esc in the main window brings an open dialog to the front
// instead of ending the program, under real keys with and without a window manager.
#include "window_fixture.h"

#include "private_display.h"
#include "server_list.h"
#include "servers_dlg.h"
#include "x_input.h"

#include <wx/app.h>
#include <wx/listctrl.h>

namespace corvalle {
namespace {

using Manager = test::PrivateDisplay::Manager;

class UnsavedCloseTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        test::WriteToolInfo("閉じるときのテスト", "about:blank");
        BlogList blogs;
        blogs.Add("http://blog.example/", "Blog");
        ASSERT_TRUE(blogs.Save(kBlogFileName));
        test::WriteFile(kServerFileName, kListed);
    }
    static constexpr const char* kListed = "http://first.example/RPC2\r\n";

    // 送信先サーバー with a server added and not saved.
    void ServersWithAnAddition() {
        dlg_->OnServers();
        dlg_->servers()->AddLines("http://added.example/RPC2");
        ASSERT_TRUE(dlg_->servers()->modified());
    }
    // 「ブログの設定」 with the title changed and not saved.
    void SettingsWithANewTitle() {
        dlg_->OnBlogSettings(0);
        Ctrl<wxTextCtrl>(*dlg_->settings(), IDC_BLOG_TITLE).ChangeValue("New title");
        ASSERT_TRUE(dlg_->settings()->modified());
    }
};

// The ways out that ask: each returns whether the window refused to close.
struct Way {
    const char* name;
    std::function<bool(CMainDlg&)> close;
};
const Way kWays[] = {
    {"終了", [](CMainDlg& dlg) {
         wxCommandEvent click(wxEVT_BUTTON, IDC_CLOSE);
         dlg.FindWindow(IDC_CLOSE)->GetEventHandler()->ProcessEvent(click);
         return !dlg.closing();
     }},
    {"the close box", [](CMainDlg& dlg) { return !dlg.Close(); }},
    {"the session ending", [](CMainDlg&) {
         wxCloseEvent query(wxEVT_QUERY_END_SESSION);
         query.SetCanVeto(true);
         wxTheApp->ProcessEvent(query);
         return query.GetVeto();
     }},
};

TEST_F(UnsavedCloseTest, EveryWayOutAsksNamingTheDialogAndNoKeepsEverything) {
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::string question;
    } cases[] = {
        {"servers", [this] { ServersWithAnAddition(); },
         "「送信先サーバー」に保存していない変更があります。保存せずに終了しますか？"},
        {"settings", [this] { SettingsWithANewTitle(); },
         "「ブログの設定」に保存していない変更があります。保存せずに終了しますか？"},
        {"both", [this] {
             ServersWithAnAddition();
             SettingsWithANewTitle();
         },
         "「送信先サーバー」と「ブログの設定」に保存していない変更があります。保存せずに終了しますか？"},
    };
    for (const Case& c : cases) {
        for (const Way& way : kWays) {
            SCOPED_TRACE(std::string(c.what) + " by " + way.name);
            ASSERT_TRUE(Open());
            c.edit();
            // いいえ: nothing closes, nothing is lost.
            messages_.clear();
            messages_.AnswerNext(MsgAnswer::No);
            EXPECT_TRUE(way.close(*dlg_)) << "refused";
            EXPECT_EQ(messages_.shown(), std::vector<std::string>{c.question});
            EXPECT_FALSE(dlg_->closing());
            EXPECT_FALSE(dlg_->closed());
            if (dlg_->servers()) {
                EXPECT_TRUE(dlg_->servers()->modified());
                EXPECT_EQ(dlg_->servers()->servers().size(), 2u);
            }
            if (dlg_->settings()) {
                EXPECT_TRUE(dlg_->settings()->modified());
            }
            // はい: the program ends without saving what the dialogs held.
            messages_.clear();
            messages_.AnswerNext(MsgAnswer::Yes);
            EXPECT_FALSE(way.close(*dlg_));
            EXPECT_EQ(messages_.shown(), std::vector<std::string>{c.question});
            EXPECT_TRUE(test::WaitFor([&] { return dlg_->closed(); }, "the window closed"));
            EXPECT_EQ(test::ReadFile(kServerFileName), kListed);
            dlg_.reset();
        }
    }
}

TEST_F(UnsavedCloseTest, WithNothingUnsavedEveryWayOutClosesWithoutAQuestion) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(Open());
        dlg_->OnServers();  // open, but holding no change
        dlg_->OnBlogSettings(0);
        messages_.clear();
        EXPECT_FALSE(way.close(*dlg_));
        EXPECT_TRUE(messages_.shown().empty());
        EXPECT_TRUE(test::WaitFor([&] { return dlg_->closed(); }, "the window closed"));
        dlg_.reset();
    }
}

class UnsavedEscapeTest : public UnsavedCloseTest, public testing::WithParamInterface<Manager> {
protected:
    CServersDlg* Servers() { return dlg_->servers(); }
    bool ServersInFront() { return Servers() && Servers()->IsActive(); }
};

TEST_P(UnsavedEscapeTest, AnUnsavedServerListSurvivesEscInTheMainWindow) {
    if (!test::InOwnProcess(GetParam())) return;
    ASSERT_TRUE(Open());
    dlg_->OnServers();
    ASSERT_TRUE(test::WaitFor([&] { return Servers() && test::Viewable(*Servers()); }, "送信先サーバー showed"));
    // The main window at the left, the dialog beside it and whole on the screen, so that
    // a click on either lands there.
    const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
    auto beside = [&] {
        return dlg_->GetScreenRect().x < 60 && !Servers()->GetScreenRect().Intersects(dlg_->GetScreenRect()) &&
               screen.Contains(Servers()->GetScreenRect());
    };
    for (int attempt = 0; attempt < 3 && !beside(); ++attempt) {
        dlg_->Move(0, 0);
        Servers()->Move(dlg_->GetRect().GetRight() + 40, 0);
        test::RunUntil(beside, 5000);
    }
    ASSERT_TRUE(beside()) << "送信先サーバー never stood beside the main window";
    // A server typed and added, then 保存 answered 「いいえ」 when another program had
    // changed ping.txt meanwhile: the list is still only in the dialog.
    test::ClickOn(Ctrl<wxWindow>(*Servers(), IDC_SERVER_URL));
    test::TypeText(*Servers(), "http://added.example/RPC2");
    test::ClickOn(Ctrl<wxWindow>(*Servers(), IDC_SERVER_ADD));
    ASSERT_TRUE(test::WaitFor([&] { return Servers()->rows()->GetItemCount() == 2; }, "追加 added the server"));
    test::WriteFile(kServerFileName, "http://other.example/RPC2\r\n");
    messages_.clear();
    messages_.AnswerNext(MsgAnswer::No);
    test::ClickOn(Ctrl<wxWindow>(*Servers(), IDC_SERVER_SAVE));
    ASSERT_TRUE(test::WaitFor([&] { return messages_.shown() == std::vector<std::string>{kServerChanged}; },
                              "保存 asked before writing over the other program's list"));
    ASSERT_TRUE(Servers()->modified());

    // The user goes back to the main window and presses Esc there.
    messages_.clear();
    test::ClickOn(*dlg_->FindWindow("label_minutes"));
    ASSERT_TRUE(test::WaitFor([&] { return dlg_->IsActive(); }, "the main window was in front"));
    test::PressKey(*dlg_, "Escape");
    ASSERT_TRUE(test::WaitFor([&] { return ServersInFront(); }, "Esc brought 送信先サーバー to the front"));
    test::RunQueuedEvents();
    EXPECT_TRUE(messages_.shown().empty()) << "no question, nothing closed";
    EXPECT_FALSE(dlg_->closing());
    EXPECT_TRUE(Servers()->modified());
    EXPECT_EQ(Servers()->rows()->GetItemCount(), 2);

    // 「終了」 asks, naming the dialog; 「いいえ」 brings it to the front again.
    test::ClickOn(*dlg_->FindWindow("label_minutes"));
    ASSERT_TRUE(test::WaitFor([&] { return dlg_->IsActive(); }, "the main window was in front again"));
    messages_.AnswerNext(MsgAnswer::No);
    test::ClickOn(*Ctl(IDC_CLOSE));
    ASSERT_TRUE(test::WaitFor([&] { return !messages_.shown().empty(); }, "「終了」 asked"));
    EXPECT_EQ(messages_.shown(),
              std::vector<std::string>{"「送信先サーバー」に保存していない変更があります。保存せずに終了しますか？"});
    EXPECT_TRUE(test::WaitFor([&] { return ServersInFront(); }, "「いいえ」 brought 送信先サーバー to the front"));
    EXPECT_FALSE(dlg_->closing());

    // Saved now, the program closes by Esc once the dialog is gone.
    test::ClickOn(Ctrl<wxWindow>(*Servers(), IDC_SERVER_SAVE));
    ASSERT_TRUE(test::WaitFor([&] { return !Servers()->modified(); }, "保存 saved the list"));
    EXPECT_EQ(test::ReadFile(kServerFileName), "http://first.example/RPC2\r\nhttp://added.example/RPC2\r\n");
    test::PressKey(*Servers(), "Escape");
    ASSERT_TRUE(test::WaitFor([&] { return !Servers(); }, "Esc closed 送信先サーバー"));
    test::ClickOn(*dlg_->FindWindow("label_minutes"));
    test::PressKey(*dlg_, "Escape");
    EXPECT_TRUE(test::WaitFor([&] { return dlg_->closed(); }, "Esc in the main window, with no dialog open, closed it"));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, UnsavedEscapeTest, testing::Values(Manager::None, Manager::Openbox),
                         [](const testing::TestParamInfo<Manager>& p) {
                             return p.param == Manager::None ? std::string("NoManager") : std::string("Openbox");
                         });

}  // namespace
}  // namespace corvalle
