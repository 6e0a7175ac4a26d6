// 「送信結果」: the latest run of the log, from the window or the command line, with
// failures standing out, a summary, and updates while a run goes on.
#include "window_fixture.h"
#include "folder.h"

#include "detail_box.h"
#include "private_display.h"
#include "x_input.h"

#include "run_log.h"
#include "resources.h"
#include "run_report.h"
#include "server_list.h"
#include "support/python_peer.h"
#include "web_browser.h"

#include <wx/listctrl.h>
#include <wx/tooltip.h>

namespace corvalle {
namespace {

class ResultsDialogTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        test::WriteToolInfo("Results", "about:blank");
    }
    struct Exchange {
        PingStatus status;
        std::string server;
        TargetKind kind = TargetKind::Ping;
    };
    static void LogRun(const char* via, std::vector<Exchange> exchanges) {
        RunLogWriter log(via, kRunLogFileName);
        for (const Exchange& e : exchanges) {
            PingResult line{e.status, e.server, "http://blog.example/", "日記", e.status == PingStatus::Ok ? 200 : 0,
                            "detail of " + e.server};
            line.kind = e.kind;
            log.Append(line);
        }
    }
};

TEST_F(ResultsDialogTest, RowsMatchTheLatestRunAndFollowTheLog) {
    LogRun("cli", {{PingStatus::Ok, "http://old/"}});
    LogRun("window", {{PingStatus::Ok, "http://blog.example/feed.xml", TargetKind::Feed},
                      {PingStatus::Ok, "http://a/", TargetKind::ExtendedPing},
                      {PingStatus::Fault, "http://b/"},
                      {PingStatus::Error, "http://hub.example/", TargetKind::WebSub},
                      {PingStatus::Ok, "http://api.example/indexnow", TargetKind::IndexNow}});
    ASSERT_TRUE(Open());
    const wxRect del = Ctl(IDC_DELETE)->GetRect(), add = Ctl(IDC_ADD)->GetRect(), results = Ctl(IDC_RESULTS)->GetRect();
    EXPECT_GE(results.GetTop(), del.GetBottom()) << "the button sits between 削除 and 送信元追加";
    EXPECT_LE(results.GetBottom(), add.GetTop());
    EXPECT_EQ(Ctl(IDC_RESULTS)->GetLabel(), wxString::FromUTF8("送信結果"));

    Click(IDC_RESULTS);
    CResultsDlg* dialog = dlg_->results();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->IsShown());
    wxListCtrl* rows = dialog->rows();
    const std::vector<RunLogEntry> latest = ReadLastRuns(1, kRunLogFileName).value();
    ASSERT_EQ(rows->GetItemCount(), static_cast<int>(latest.size()));
    const char* kinds[] = {"フィード", "extendedPing", "Ping", "WebSub", "IndexNow"};
    ASSERT_EQ(rows->GetColumnCount(), 6);
    wxListItem heading;
    heading.SetMask(wxLIST_MASK_TEXT);
    ASSERT_TRUE(rows->GetColumn(3, heading));
    EXPECT_EQ(heading.GetText(), wxString::FromUTF8("種類"));
    for (long i = 0; i < rows->GetItemCount(); ++i) {
        const PingResult& r = latest[static_cast<std::size_t>(i)].result;
        EXPECT_EQ(rows->GetItemText(i, 0), wxString::FromUTF8(LocalTime(latest[static_cast<std::size_t>(i)].time)));
        EXPECT_EQ(rows->GetItemText(i, 1), wxString::FromUTF8(r.title));
        EXPECT_EQ(rows->GetItemText(i, 2), wxString::FromUTF8(r.server));
        EXPECT_EQ(rows->GetItemText(i, 3), wxString::FromUTF8(kinds[i])) << "the line's kind";
        EXPECT_EQ(rows->GetItemText(i, 4), wxString::FromUTF8(ResultName(r.status)));
        EXPECT_EQ(rows->GetItemText(i, 5), wxString::FromUTF8(r.detail));
        const bool failed = r.status != PingStatus::Ok;
        EXPECT_EQ(rows->GetItemTextColour(i) != rows->GetItemTextColour(0), failed) << "failures stand out";
    }
    EXPECT_EQ(dialog->summary(), wxString::FromUTF8("成功 3 件・失敗 1 件・エラー 1 件"));
    const std::string text = ReportText(dialog->report());
    EXPECT_NE(text.find("http://b/\tPing\t失敗\tdetail of http://b/"), std::string::npos) << text;
    EXPECT_NE(text.find("http://hub.example/\tWebSub\tエラー"), std::string::npos) << text;

    // A command-line run lands in the log: the open dialog shows it within a second or two.
    LogRun("cli", {{PingStatus::Ok, "http://x/"}, {PingStatus::Ok, "http://y/"}});
    EXPECT_TRUE(test::WaitFor([&] { return rows->GetItemCount() == 2; }, "the list showed both rows"));
    EXPECT_EQ(dialog->summary(), wxString::FromUTF8("成功 2 件・失敗 0 件・エラー 0 件"));

    // The menu item brings up the same dialog.
    wxCommandEvent menu(wxEVT_MENU, IDM_RESULTS);
    dlg_->GetEventHandler()->ProcessEvent(menu);
    EXPECT_EQ(dlg_->results(), dialog);
}

// A ranking site's id and a query's token never reach a row or the copied text, whether
// the line was written before masking (the whole URL) or after.
TEST_F(ResultsDialogTest, RowsShowServersMasked) {
    const std::string run = "20260101T000000Z-1-abcd";
    test::WriteFile(kRunLogFileName,
                    RunLogLine(RunLogEntry{"2026-01-01T00:00:00Z", run, "window",
                                           PingResult{PingStatus::Ok, "https://ping.blogmura.com/xmlrpc/SECRETID/",
                                                      "http://blog.example/", "日記", 200, "Thanks"}}) + "\n" +
                        RunLogLine(RunLogEntry{"2026-01-01T00:00:01Z", run, "window",
                                               PingResult{PingStatus::Fault, "http://u:SECRETPW@rpc.example/RPC2?t=SECRETQ",
                                                          "http://blog.example/", "日記", 404, "HTTP 404"}}) + "\n");
    ASSERT_TRUE(Open());
    Click(IDC_RESULTS);
    CResultsDlg* dialog = dlg_->results();
    ASSERT_TRUE(dialog);
    wxListCtrl* rows = dialog->rows();
    ASSERT_EQ(rows->GetItemCount(), 2);
    EXPECT_EQ(rows->GetItemText(0, 2), wxString::FromUTF8("https://ping.blogmura.com/…"));
    EXPECT_EQ(rows->GetItemText(1, 2), wxString::FromUTF8("http://…@rpc.example/RPC2?…"));
    const std::string text = ReportText(dialog->report());
    for (const char* secret : {"SECRETID", "SECRETPW", "SECRETQ"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
        for (long i = 0; i < rows->GetItemCount(); ++i)
            for (int column = 0; column < rows->GetColumnCount(); ++column)
                EXPECT_FALSE(rows->GetItemText(i, column).Contains(secret)) << i << ", " << column;
    }
}

TEST_F(ResultsDialogTest, AFolderWhereTheLogCannotBeWrittenStillPingsAndSaysSo) {
    test::PythonPeer server("ping_server.py", {"ok"});
    BlogList list;
    list.Add("http://blog.example/", "B");
    ASSERT_TRUE(list.Save(kBlogFileName));
    test::WriteFile(kServerFileName, server.url("/RPC2") + "\n");
    std::filesystem::create_directory(kRunLogFileName);
    ASSERT_TRUE(Open());
    Click(IDC_PING);
    ASSERT_TRUE(test::WaitFor([&] { return dlg_->run().idle(); }, "the run ended"));
    EXPECT_EQ(server.ReadCalls(1).size(), 1u) << "pinging went on";
    Click(IDC_RESULTS);
    ASSERT_TRUE(dlg_->results());
    EXPECT_TRUE(dlg_->results()->notice().StartsWith(wxString::FromUTF8(kResultsLogFailed))) << dlg_->results()->notice();
}

// An account's line reads Mastodon in 種類 and names the account; activating an ok one
// opens the new post in the browser instead of the detail box.
TEST_F(ResultsDialogTest, AnAccountsNewPostOpensInTheBrowser) {
    {
        RunLogWriter log("window", kRunLogFileName);
        const PingSubject subject{"masto", "http://blog.example/", "日記"};
        log.Append(OkLine(TargetKind::Mastodon, subject, 200, OkFacts{OkNote::Posted, {}, 1, 0, "https://m.example/@a/1"}));
        log.Append(OkLine(TargetKind::Bluesky, PingSubject{"sky", "http://blog.example/", "日記"}, 0,
                          OkFacts{OkNote::NothingPosted, {}, 1, 0, {}}));
    }
    std::vector<wxString> opened;
    CWebBrowser2::SetExternalOpener([&](const wxString& url) { opened.push_back(url); });
    ASSERT_TRUE(Open());
    dlg_->OnResults();
    CResultsDlg* dialog = dlg_->results();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->rows()->GetItemCount(), 2);
    EXPECT_EQ(dialog->rows()->GetItemText(0, 2), "masto");
    EXPECT_EQ(dialog->rows()->GetItemText(0, 3), "Mastodon");
    EXPECT_EQ(dialog->rows()->GetItemText(1, 3), "Bluesky");
    auto activate = [&](long item) {
        wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, dialog->rows()->GetId());
        activated.SetEventObject(dialog->rows());
        activated.SetIndex(item);
        dialog->rows()->GetEventHandler()->ProcessEvent(activated);
    };
    activate(0);
    EXPECT_EQ(opened, std::vector<wxString>{"https://m.example/@a/1"});
    EXPECT_FALSE(dialog->detail()) << "the post opened, not the row";
    activate(1);  // nothing posted: the row's detail, as for any other line
    CWebBrowser2::SetExternalOpener([](const wxString& url) { wxLaunchDefaultBrowser(url); });
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(dialog->detail());
}

// A cut cell is read whole: the pointer on it shows its text as a tooltip (and on a cell
// that fits, none), and a double click opens the row in a small box that wraps it.
class ResultsReadingTest : public ResultsDialogTest, public testing::WithParamInterface<test::PrivateDisplay::Manager> {
protected:
    // Where the middle of a cell is on the screen.
    static wxPoint CellOnScreen(CResultsDlg& dialog, long item, int column) {
        wxRect cell;
        EXPECT_TRUE(dialog.rows()->GetSubItemRect(item, column, cell));
        return dialog.rows()->ClientToScreen(cell.GetPosition() + wxSize(cell.width / 2, cell.height / 2));
    }
    // Puts the pointer on a cell until `done` holds: again from the cell's place as it is
    // then, since without a window manager the dialog may still move once it is shown.
    static bool PointUntil(CResultsDlg& dialog, long item, int column, const std::function<bool()>& done,
                           const std::string& what) {
        return test::WaitFor(
            [&] {
                const wxPoint screen = CellOnScreen(dialog, item, column);
                test::Shell("timeout 10 xdotool mousemove --sync " + std::to_string(screen.x) + " " +
                                std::to_string(screen.y),
                            test::OwnDisplay());
                return test::RunUntil(done, 2000);
            },
            what);
    }
};

TEST_P(ResultsReadingTest, ACutCellShowsItsWholeTextAndADoubleClickOpensTheRow) {
    if (!test::InOwnProcess(GetParam())) return;
    // The kind of reason that used to be readable only through コピー.
    const std::string instructions =
        "HTTP 403: 拒否されました: キーが有効ではありません（キーのファイルがないか、キーが書かれていません）。"
        "キーのファイル https://blog.example/0123456789abcdef.txt に、キーだけを1行で書いて公開してください";
    {
        RunLogWriter log("window", kRunLogFileName);
        PingResult fits{PingStatus::Ok, "http://a/", "http://blog.example/", "日記", 200, "HTTP 200"};
        PingResult cut{PingStatus::Fault, "https://api.example/indexnow", "http://blog.example/", "日記", 403, instructions};
        cut.kind = TargetKind::IndexNow;
        log.Append(fits);
        log.Append(cut);
    }
    ASSERT_TRUE(Open());
    dlg_->OnResults();
    CResultsDlg* dialog = dlg_->results();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(test::WaitFor([&] { return test::Viewable(*dialog); }, "「送信結果」 showed on the screen"));
    ASSERT_EQ(dialog->rows()->GetItemCount(), 2);
    wxToolTip::SetDelay(10);
    wxWindow* area = dialog->rowsArea();
    auto tip = [&] { return area->GetToolTipText(); };

    EXPECT_TRUE(PointUntil(*dialog, 1, 5, [&] { return tip() == wxString::FromUTF8(instructions); }, "the cut cell's tooltip"))
        << tip();
    EXPECT_TRUE(PointUntil(*dialog, 0, 5, [&] { return tip().empty(); }, "no tooltip on a cell that fits")) << tip();
    EXPECT_TRUE(PointUntil(*dialog, 1, 5, [&] { return !tip().empty(); }, "the cut cell's tooltip again"));
    EXPECT_TRUE(PointUntil(*dialog, 1, 2, [&] { return tip().empty(); }, "no tooltip on the server that fits")) << tip();

    ASSERT_TRUE(test::FocusOn(*dialog));
    const wxPoint row = CellOnScreen(*dialog, 1, 5);
    test::Shell("timeout 10 xdotool mousemove --sync " + std::to_string(row.x) + " " + std::to_string(row.y) +
                    "; xdotool click --repeat 2 --delay 60 1",
                test::OwnDisplay());
    ASSERT_TRUE(test::WaitFor([&] { return dialog->detail() && test::Viewable(*dialog->detail()); },
                              "the double click opened the row's detail"));
    const wxString text = dialog->detail()->text();
    for (const std::string part : {"サーバー：https://api.example/indexnow", "種類：IndexNow", "結果：失敗"})
        EXPECT_NE(text.Find(wxString::FromUTF8(part)), wxNOT_FOUND) << part << " in " << text;
    EXPECT_TRUE(text.EndsWith(wxString::FromUTF8("詳細：" + instructions))) << text;

    // Esc closes the box alone; 「送信結果」 stays.
    test::PressKey(*dialog->detail(), "Escape");
    ASSERT_TRUE(test::WaitFor([&] { return !dialog->detail(); }, "Esc closed the detail box"));
    EXPECT_EQ(dlg_->results(), dialog);
    EXPECT_TRUE(dialog->IsShown());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ResultsReadingTest,
                         testing::Values(test::PrivateDisplay::Manager::None, test::PrivateDisplay::Manager::Openbox),
                         [](const testing::TestParamInfo<test::PrivateDisplay::Manager>& p) {
                             return p.param == test::PrivateDisplay::Manager::None ? std::string("NoManager")
                                                                                  : std::string("Openbox");
                         });

}  // namespace
}  // namespace corvalle
