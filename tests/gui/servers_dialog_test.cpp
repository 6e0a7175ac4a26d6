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
    EXPECT_EQ(Ctrl<wxTextCtrl>(*Dialog(), IDC_SERVER_URL).GetValue(), wxString()) << "the field is free for the next one";
    // Typed on at once, the next server is a line of its own, not the end of the last one.
    TypeLine(second.url("/again"));
    ClickButton(IDC_SERVER_ADD);
    ASSERT_TRUE(test::WaitFor([&] { return Rows().GetItemCount() == 3; }, "追加 added the next row"));
    EXPECT_EQ(Row(2), wxString::FromUTF8(second.url("/again")));
    ClickRow(2);
    ClickButton(IDC_SERVER_REMOVE);
    ASSERT_TRUE(test::WaitFor([&] { return Rows().GetItemCount() == 2; }, "削除 removed the row just added"));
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
    const std::size_t logged = ReadLastRuns(100, kRunLogFileName).value().size();
    ClickRow(0);
    ClickButton(IDC_SERVER_TEST);
    ASSERT_TRUE(test::WaitFor([&] { return !Dialog()->testing() && Dialog()->verdict().Contains("成功"); },
                              "テスト送信 succeeded"))
        << Dialog()->verdict();
    EXPECT_TRUE(Dialog()->verdict().Contains(wxString::FromUTF8("「日記」"))) << Dialog()->verdict();
    EXPECT_EQ(kept.ReadCalls(1).size(), 1u);
    EXPECT_EQ(ReadLastRuns(100, kRunLogFileName).value().size(), logged) << "a test is no run: nothing is logged";

    ClickButton(wxID_CLOSE);
    ASSERT_TRUE(test::WaitFor([&] { return !Dialog(); }, "閉じる closed the dialog"));
    test::ClickOn(*Ctl(IDC_PING));
    ASSERT_TRUE(test::WaitFor([&] { return messages_.shown().size() >= 3 && dlg_->run().idle(); },
                              "the run started by the Ping button ended"));
    EXPECT_EQ(kept.ReadCalls(2).size(), 2u) << "the next run sends to the saved list";
    EXPECT_EQ(first.requestCount(), 0u);
    EXPECT_EQ(second.requestCount(), 0u);
}

class ServerListsTest : public ServersDialogTest, public testing::WithParamInterface<test::PrivateDisplay::Manager> {};

TEST_P(ServerListsTest, PastedLinesAndARankingSiteAreAddedInOneGo) {
    if (!test::InOwnProcess(GetParam())) return;
    test::WriteToolInfo("貼り付けのテスト", "about:blank");
    test::WriteFile(kServerFileName, "http://first.example/RPC2\r\n");
    ASSERT_TRUE(Open());
    dlg_->OnServers();
    ASSERT_TRUE(test::WaitFor([&] { return DialogOpen() && test::Viewable(*Dialog()); }, "送信先サーバー showed on the screen"));

    // Three servers, a blank line, a refused line and one already listed, pasted at once.
    const std::string pasted = "http://a.example/RPC2\nhttps://b.example/ping\n\nftp://bad.example/\n"
                               "http://first.example/RPC2\r\nhttp://c.example/xmlrpc\n";
    test::Shell("printf '%s' '" + pasted + "' | xclip -selection clipboard -i >/dev/null 2>&1", test::OwnDisplay());
    wxTextCtrl& field = Ctrl<wxTextCtrl>(*Dialog(), IDC_SERVER_URL);
    test::ClickOn(field);
    test::PressKey(*Dialog(), "ctrl+v");
    ASSERT_TRUE(test::WaitFor([&] { return field.GetValue().Contains("c.example"); }, "the lines were pasted into the field"))
        << field.GetValue();
    messages_.clear();
    ClickButton(IDC_SERVER_ADD);
    ASSERT_TRUE(test::WaitFor([&] { return Rows().GetItemCount() == 4; }, "追加 added the three servers"));
    EXPECT_EQ(Row(1), "http://a.example/RPC2");
    EXPECT_EQ(Row(2), "https://b.example/ping");
    EXPECT_EQ(Row(3), "http://c.example/xmlrpc");
    ASSERT_TRUE(test::WaitFor([&] { return !messages_.shown().empty(); }, "the refused lines were told"));
    EXPECT_EQ(messages_.shown(),
              std::vector<std::string>{"3 件を追加しました。次の行は追加していません：\n"
                                       "・ftp://bad.example/（http:// か https:// のURLではありません）\n"
                                       "・http://first.example/RPC2（すでに一覧にあります）"});
    EXPECT_EQ(field.GetValue(), "ftp://bad.example/\nhttp://first.example/RPC2") << "the refused lines stay to be corrected";

    // 「ランキングサイト」 asks in a dialog of its own (modal: its loop keeps this code
    // waiting, so the id is typed from the background once it holds the focus).
    const std::string pid = std::to_string(::getpid());
    auto typed = test::InBackgroundWithStatus(
        test::FocusFunction() + "for i in $(seq 600); do for w in $(xdotool search --onlyvisible --pid " + pid +
        "); do if [ \"$(xdotool getwindowname $w)\" = 'ランキングサイト' ]; then "
        "corvalle_focus $w && xdotool type --delay 20 1234567 && sleep 0.3 && xdotool key Return && exit 0; exit 1; fi; "
        "done; sleep 0.1; done; exit 1");
    ClickButton(IDC_SERVER_RANKING);
    ASSERT_TRUE(test::WaitFor([&] { return typed() >= 0 && Rows().GetItemCount() == 5; },
                              "the ranking site's dialog took the id and added its address", 3 * test::kWaitMs));
    EXPECT_EQ(typed(), 0) << "the dialog never showed or never held the focus";
    EXPECT_EQ(Row(4), wxString::FromUTF8("https://ping.blogmura.com/…")) << "the list shows the member id masked";
    EXPECT_EQ(field.GetValue(), "ftp://bad.example/\nhttp://first.example/RPC2") << "the field is left as it was";
    ClickRow(4);
    ASSERT_TRUE(test::WaitFor([&] { return field.GetValue() == "https://ping.blogmura.com/xmlrpc/1234567/"; },
                              "the edit field shows the whole URL it edits"));

    ClickButton(IDC_SERVER_SAVE);
    ASSERT_TRUE(test::WaitFor([&] { return !Dialog()->modified(); }, "保存 saved the list"));
    EXPECT_EQ(test::ReadFile(kServerFileName),
              "http://first.example/RPC2\r\nhttp://a.example/RPC2\r\nhttps://b.example/ping\r\n"
              "http://c.example/xmlrpc\r\nhttps://ping.blogmura.com/xmlrpc/1234567/\r\n");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ServerListsTest,
                         testing::Values(test::PrivateDisplay::Manager::None, test::PrivateDisplay::Manager::Openbox),
                         [](const testing::TestParamInfo<test::PrivateDisplay::Manager>& p) {
                             return p.param == test::PrivateDisplay::Manager::None ? std::string("NoManager")
                                                                                    : std::string("Openbox");
                         });

}  // namespace
}  // namespace corvalle
