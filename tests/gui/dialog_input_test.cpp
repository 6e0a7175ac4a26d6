// Real clicks and keys through the X server, with and without a window manager, on a
// private display: 「送信結果」 and the About box take their input whether the main
// window is idle or running, 「コピー」 fills the clipboard and the primary selection,
// and 閉じる, Esc and the close box close only the dialog they are in.
#include "window_fixture.h"

#include "private_display.h"
#include "resources.h"
#include "run_log.h"
#include "run_report.h"
#include "server_list.h"
#include "support/loopback_server.h"
#include "x_input.h"

#include <wx/listctrl.h>
#include <wx/toplevel.h>

#include <unistd.h>

namespace corvalle {
namespace {

using Manager = test::PrivateDisplay::Manager;

// The middle of the close box a window manager draws at the right end of the title bar.
std::optional<wxPoint> CloseBoxOf(const wxTopLevelWindow& window) {
    const wxRect frame = window.GetScreenRect();
    const int title = window.ClientToScreen(wxPoint(0, 0)).y - frame.y;
    if (title <= 4) return std::nullopt;  // no title bar
    return wxPoint(frame.GetRight() - title / 2 - 2, frame.y + title / 2);
}

class DialogInputTest : public test::WindowTest, public testing::WithParamInterface<Manager> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        test::WriteToolInfo("入力のテスト", "about:blank");
        RunLogWriter log("cli");
        log.Append(PingResult{PingStatus::Fault, "http://rpc.example/", "http://blog.example/", "日記", 500, "壊れた"});
        BlogList blogs;
        blogs.Add("http://a.example/", "A");
        blogs.Add("http://b.example/", "B");
        ASSERT_FALSE(blogs.Save());
        test::WriteFile(kServerFileName, server_.url("/RPC2") + "\r\n");
    }
    bool ResultsOpen() { return dlg_->results() && dlg_->results()->IsShownOnScreen(); }
    // The main window is there and has not been asked to close.
    bool MainWindowOpen() { return dlg_->IsShown() && !dlg_->closing() && !dlg_->closed(); }

    void OpenResults() {
        test::ClickOn(*Ctl(IDC_RESULTS));
        ASSERT_TRUE(test::RunUntil([&] { return ResultsOpen(); }, 10000)) << "the button took the click";
        test::Pump(300);  // placed and drawn
    }
    // Every way of closing 「送信結果」, each after the dialog took a click.
    void ResultsTakeInput(const char* state) {
        SCOPED_TRACE(state);
        OpenResults();
        CResultsDlg* results = dlg_->results();
        test::ClickOn(Ctrl<wxWindow>(*results, IDC_COPY));
        const wxString expected = wxString::FromUTF8(ReportText(results->report()));
        for (const char* selection : {"clipboard", "primary"}) {
            std::string got;
            EXPECT_TRUE(test::RunUntil([&] { return wxString::FromUTF8(got = test::ReadSelection(selection)) == expected; },
                                       10000))
                << selection << ": " << got;
        }
        test::ClickOn(Ctrl<wxWindow>(*results, wxID_CLOSE));
        EXPECT_TRUE(test::RunUntil([&] { return !ResultsOpen(); }, 10000)) << "閉じる";
        EXPECT_TRUE(MainWindowOpen());

        OpenResults();
        // Without a window manager the keys go to the window under the pointer.
        test::ClickOn(*dlg_->results()->rows());
        test::PressKey("Escape");
        EXPECT_TRUE(test::RunUntil([&] { return !ResultsOpen(); }, 10000)) << "Esc";
        test::Pump(300);
        EXPECT_TRUE(MainWindowOpen()) << "Esc closed only the dialog";

        if (GetParam() == Manager::Openbox) {
            OpenResults();
            const auto box = CloseBoxOf(*dlg_->results());
            ASSERT_TRUE(box);
            test::ClickAt(*box);
            EXPECT_TRUE(test::RunUntil([&] { return !ResultsOpen(); }, 10000)) << "the close box";
            EXPECT_TRUE(MainWindowOpen());
        }

        // The About box (modal) takes Esc, and only it closes.
        const std::string pid = std::to_string(::getpid());
        auto answered = test::InBackground(
            "for i in $(seq 100); do for w in $(xdotool search --onlyvisible --pid " + pid +
            "); do if [ \"$(xdotool getwindowname $w)\" = 'ﾊﾞｰｼﾞｮﾝ情報' ]; then sleep 0.3; "
            "xdotool mousemove --window $w 5 5 key Escape; break 2; fi; done; sleep 0.1; done");
        test::ClickOn(*Ctl(IDC_VER));
        EXPECT_TRUE(test::RunUntil(answered, 15000));
        test::Pump(300);
        EXPECT_TRUE(MainWindowOpen()) << "Esc in the About box";
    }

    test::LoopbackServer server_;
};

TEST_P(DialogInputTest, DialogsTakeClicksAndKeysIdleAndDuringARun) {
    if (!test::InOwnProcess(GetParam())) return;
    ASSERT_TRUE(Open());
    ASSERT_TRUE(test::RunUntil([&] { return dlg_->IsShownOnScreen(); }, 10000));
    test::Pump(300);
    ResultsTakeInput("idle");

    // A run that waits a minute between its two blogs: in progress all the while.
    ToggleWait();
    Click(IDC_PING);
    ASSERT_TRUE(test::RunUntil([&] { return !dlg_->run().idle() && !dlg_->run().inTick(); }, 10000));
    ASSERT_FALSE(dlg_->run().idle());
    ResultsTakeInput("during a run");
    EXPECT_FALSE(dlg_->run().idle()) << "the run goes on";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DialogInputTest, testing::Values(Manager::None, Manager::Openbox),
                         [](const testing::TestParamInfo<Manager>& p) {
                             return p.param == Manager::None ? std::string("NoManager") : std::string("Openbox");
                         });

}  // namespace
}  // namespace corvalle
