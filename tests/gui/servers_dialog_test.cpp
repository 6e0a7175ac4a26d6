// 送信先サーバー driven with real input under a window manager: opened from 「送信結果」
// and from the window's menu, a line refused, servers added, changed and removed, the
// list saved in the bytes "ping.txt" is read in, a test send's verdict, and the next run
// sending to the saved list.
#include "window_fixture.h"
#include "folder.h"

#include "private_display.h"
#include "run_log.h"
#include "server_list.h"
#include "servers_dlg.h"
#include "support/loopback_server.h"
#include "support/python_peer.h"
#include "x_input.h"

#include "codepage.h"

#include <unistd.h>

#include <wx/listctrl.h>
#include <wx/stattext.h>

namespace corvalle {
namespace {

class ServersDialogTest : public test::WindowTest {
protected:
    CServersDlg* Dialog() { return dlg_->servers(); }
    bool DialogOpen() { return Dialog() && Dialog()->IsShownOnScreen(); }
    wxListCtrl& Rows() { return *Dialog()->rows(); }
    wxString Row(long i) { return Rows().GetItemText(i, 0); }
    void ClickButton(int id) { test::ClickOn(Ctrl<wxWindow>(*Dialog(), id)); }
    void ClickRow(long i) {
        wxRect rect;
        ASSERT_TRUE(Rows().GetItemRect(i, rect));
        test::ClickAt(Rows(), Rows().ClientToScreen(wxPoint(rect.x + 20, rect.y + rect.height / 2)));
        ASSERT_TRUE(test::WaitFor([&] { return Rows().GetItemState(i, wxLIST_STATE_SELECTED) != 0; },
                                  "row " + std::to_string(i) + " was selected by the click"));
    }
    // Replaces the URL field's text by typing, as the user does.
    void TypeLine(const std::string& text) {
        test::ClickOn(Ctrl<wxWindow>(*Dialog(), IDC_SERVER_URL));
        test::PressKey(*Dialog(), "ctrl+a");
        test::PressKey(*Dialog(), "BackSpace");
        test::TypeText(*Dialog(), text);
        ASSERT_TRUE(test::WaitFor(
            [&] { return Ctrl<wxTextCtrl>(*Dialog(), IDC_SERVER_URL).GetValue() == wxString::FromUTF8(text); },
            "the URL field held the typed " + text));
    }
};

TEST_F(ServersDialogTest, AddChangeRefuseRemoveSaveAndTheNextRunUsesTheList) {
    if (!test::InOwnProcess(test::PrivateDisplay::Manager::Openbox)) return;
    test::LoopbackServer first, second;
    test::PythonPeer kept("ping_server.py", {"ok"});
    test::WriteToolInfo("サーバーのテスト", "about:blank");
    BlogList blogs;
    blogs.Add("http://blog.example/", *Utf8ToCp932("日記"));
    ASSERT_TRUE(blogs.Save(kBlogFileName));
    test::WriteFile(kServerFileName, "\xEF\xBB\xBF" + first.url("/RPC2") + "\r\n\r\n");  // as made on Windows
    ASSERT_TRUE(Open());

    // From 「送信結果」's button, and from the window's menu (right click, S).
    dlg_->OnResults();
    ASSERT_TRUE(test::WaitFor([&] { return dlg_->results() && test::Viewable(*dlg_->results()); },
                              "「送信結果」 showed on the screen"));
    test::ClickOn(Ctrl<wxWindow>(*dlg_->results(), IDC_SERVERS));
    ASSERT_TRUE(test::WaitFor([&] { return DialogOpen() && test::Viewable(*Dialog()); },
                              "送信先サーバー showed on the screen after the click on its button"));
    ClickButton(wxID_CLOSE);
    ASSERT_TRUE(test::WaitFor([&] { return !Dialog(); }, "閉じる with nothing changed closed the dialog"));
    dlg_->results()->Close();
    ASSERT_TRUE(test::WaitFor([&] { return !dlg_->results(); }, "「送信結果」 closed"));
    // The menu runs a loop of its own: its key comes from the background once its window
    // shows (the one window of this process that was not there before the click), and
    // again should the menu still be there after a while.
    const std::string pid = std::to_string(::getpid());
    const std::string list = "xdotool search --onlyvisible --pid " + pid;
    std::string before = test::Shell(list + " 2>/dev/null", test::OwnDisplay());
    for (char& c : before)
        if (c == '\n') c = ' ';
    auto chosen = test::InBackgroundWithStatus(
        "menu=; for i in $(seq 600); do for w in $(" + list + "); do case ' " + before +
        " ' in *\" $w \"*) ;; *) menu=$w; break 2;; esac; done; sleep 0.05; done; [ -n \"$menu\" ] || exit 1; "
        "for t in 1 2 3 4 5 6; do xdotool key s; for j in $(seq 50); do "
        "xwininfo -id $menu 2>/dev/null | grep -q IsViewable || exit 0; sleep 0.1; done; done; exit 1");
    test::ClickOn(*dlg_->FindWindow("label_minutes"), 3);
    ASSERT_TRUE(test::WaitFor([&] { return chosen() >= 0 && DialogOpen(); }, "the menu item opened 送信先サーバー",
                              2 * test::kWaitMs));
    EXPECT_EQ(chosen(), 0) << "the menu never showed or never took the key";
    ASSERT_EQ(Rows().GetItemCount(), 1);
    EXPECT_EQ(Row(0), wxString::FromUTF8(first.url("/RPC2")));

    TypeLine("ftp://files.example/");
    messages_.clear();
    ClickButton(IDC_SERVER_ADD);
    ASSERT_TRUE(test::WaitFor([&] { return !messages_.shown().empty(); }, "追加 of an ftp URL said something"));
    EXPECT_EQ(messages_.shown(), std::vector<std::string>{kServerNotHttp});
    EXPECT_EQ(Rows().GetItemCount(), 1) << "refused";

    TypeLine(second.url("/RPC2"));
    ClickButton(IDC_SERVER_ADD);
    ASSERT_TRUE(test::WaitFor([&] { return Rows().GetItemCount() == 2; }, "追加 added a row"));
    ClickRow(0);
    TypeLine(kept.url("/RPC2"));
    ClickButton(IDC_SERVER_CHANGE);
    ASSERT_TRUE(test::WaitFor([&] { return Row(0) == wxString::FromUTF8(kept.url("/RPC2")); }, "変更 changed row 0"));
    ClickRow(1);
    ClickButton(IDC_SERVER_REMOVE);
    ASSERT_TRUE(test::WaitFor([&] { return Rows().GetItemCount() == 1; }, "削除 removed a row"));
    EXPECT_TRUE(Dialog()->modified());

    // Esc with changes not saved asks first; 「いいえ」 keeps the dialog.
    messages_.clear();
    messages_.AnswerNext(MsgAnswer::No);
    // Straight after 削除, which went disabled with its row: the dialog still takes keys.
    test::PressKey(*Dialog(), "Escape");
    ASSERT_TRUE(test::WaitFor([&] { return !messages_.shown().empty(); }, "Esc with changes not saved asked first"));
    EXPECT_EQ(messages_.shown(), std::vector<std::string>{kServerUnsaved});
    EXPECT_TRUE(DialogOpen());

    ClickButton(IDC_SERVER_SAVE);
    ASSERT_TRUE(test::WaitFor([&] { return !Dialog()->modified(); }, "保存 saved the list"));
    EXPECT_EQ(test::ReadFile(kServerFileName), kept.url("/RPC2") + "\r\n") << "CP932 lines ending in CR LF";

    // 「テスト送信」 sends the caret's blog to the selected server, off the window's thread.
    const std::size_t logged = ReadLastRuns(100, kRunLogFileName).size();
    ClickRow(0);
    ClickButton(IDC_SERVER_TEST);
    ASSERT_TRUE(test::WaitFor([&] { return !Dialog()->testing() && Dialog()->verdict().Contains("成功"); },
                              "テスト送信 succeeded"))
        << Dialog()->verdict();
    EXPECT_TRUE(Dialog()->verdict().Contains(wxString::FromUTF8("「日記」"))) << Dialog()->verdict();
    EXPECT_EQ(kept.ReadCalls(1).size(), 1u);
    EXPECT_EQ(ReadLastRuns(100, kRunLogFileName).size(), logged) << "a test is no run: nothing is logged";

    ClickButton(wxID_CLOSE);
    ASSERT_TRUE(test::WaitFor([&] { return !Dialog(); }, "閉じる closed the dialog"));
    test::ClickOn(*Ctl(IDC_PING));
    ASSERT_TRUE(test::WaitFor([&] { return messages_.shown().size() >= 3 && dlg_->run().idle(); },
                              "the run started by the Ping button ended"));
    EXPECT_EQ(kept.ReadCalls(2).size(), 2u) << "the next run sends to the saved list";
    EXPECT_EQ(first.requestCount(), 0u);
    EXPECT_EQ(second.requestCount(), 0u);
}

}  // namespace
}  // namespace corvalle
