// Real clicks and keys through the X server, with and without a window manager, on a
// private display: 「送信結果」 and the About box take their input whether the main
// window is idle or running, 「コピー」 fills the clipboard and the primary selection,
// and 閉じる, Esc and the close box close only the dialog they are in.
#include "window_fixture.h"
#include "folder.h"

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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

namespace corvalle {
namespace {

using Manager = test::PrivateDisplay::Manager;

// The middle of the close box the window manager draws at the right end of the title bar,
// as X has it: of the frame around `window` (its ancestor just below the root), the
// rightmost square window shown above the window's client area.
std::optional<wxPoint> CloseBoxOf(const wxTopLevelWindow& window) {
    const std::string display = test::OwnDisplay();
    auto info = [&](const std::string& id, const char* options) {
        return test::Shell("xwininfo " + std::string(options) + " -id " + id + " 2>/dev/null", display);
    };
    auto field = [](const std::string& text, const char* name) {
        const std::size_t at = text.find(name);
        return at == std::string::npos ? std::string() : text.substr(at + std::strlen(name), text.find_first_of(" \n", at + std::strlen(name)) - at - std::strlen(name));
    };
    const std::string client = test::XWindowOf(window);
    if (client.empty()) return std::nullopt;
    std::string frame = client;
    for (;;) {
        const std::string tree = info(frame, "-tree");
        const std::string root = field(tree, "Root window id: "), parent = field(tree, "Parent window id: ");
        if (parent.empty() || parent == "0x0") return std::nullopt;
        if (parent == root) break;
        frame = parent;
    }
    if (frame == client) return std::nullopt;  // no frame: no window manager
    int clientTop = 0;
    const std::string place = info(client, "");
    const std::size_t top = place.find("Absolute upper-left Y:");
    if (top == std::string::npos || std::sscanf(place.c_str() + top + 22, "%d", &clientTop) != 1) return std::nullopt;
    std::optional<wxPoint> box;
    std::istringstream lines(info(frame, "-tree"));
    for (std::string line; std::getline(lines, line);) {
        char id[32];
        int w = 0, h = 0, x = 0, y = 0;
        const std::size_t paren = line.find("): ()");
        if (paren == std::string::npos || std::sscanf(line.c_str(), " %31s", id) != 1 ||
            std::sscanf(line.c_str() + paren + 5, " %dx%d%*[+-]%*d%*[+-]%*d +%d+%d", &w, &h, &x, &y) != 4)
            continue;
        if (w < 8 || std::abs(w - h) > 2 || y + h > clientTop || (box && x + w / 2 <= box->x)) continue;
        if (info(id, "").find("IsViewable") == std::string::npos) continue;
        box = wxPoint(x + w / 2, y + h / 2);
    }
    return box;
}

class DialogInputTest : public test::WindowTest, public testing::WithParamInterface<Manager> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        test::WriteToolInfo("入力のテスト", "about:blank");
        RunLogWriter log("cli", kRunLogFileName);
        log.Append(PingResult{PingStatus::Fault, "http://rpc.example/", "http://blog.example/", "日記", 500, "壊れた"});
        BlogList blogs;
        blogs.Add("http://a.example/", "A");
        blogs.Add("http://b.example/", "B");
        ASSERT_TRUE(blogs.Save(kBlogFileName));
        test::WriteFile(kServerFileName, server_.url("/RPC2") + "\r\n");
    }
    bool ResultsOpen() { return dlg_->results() && dlg_->results()->IsShownOnScreen(); }
    // The main window is there and has not been asked to close.
    bool MainWindowOpen() { return dlg_->IsShown() && !dlg_->closing() && !dlg_->closed(); }

    void OpenResults() {
        test::ClickOn(*Ctl(IDC_RESULTS));
        ASSERT_TRUE(test::WaitFor([&] { return ResultsOpen() && test::Viewable(*dlg_->results()); },
                                  "「送信結果」 showed on the screen after the click on its button"));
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
            EXPECT_TRUE(test::WaitFor(
                [&] { return wxString::FromUTF8(got = test::ReadSelection(selection)) == expected; },
                std::string("the ") + selection + " selection held the report after コピー"))
                << got;
        }
        test::ClickOn(Ctrl<wxWindow>(*results, wxID_CLOSE));
        EXPECT_TRUE(test::WaitFor([&] { return !ResultsOpen(); }, "閉じる closed 「送信結果」"));
        EXPECT_TRUE(MainWindowOpen());

        OpenResults();
        test::ClickOn(*dlg_->results()->rows());
        test::PressKey(*dlg_->results(), "Escape");
        EXPECT_TRUE(test::WaitFor([&] { return !ResultsOpen(); }, "Esc closed 「送信結果」"));
        test::RunQueuedEvents();  // whatever else the key set going has happened
        EXPECT_TRUE(MainWindowOpen()) << "Esc closed only the dialog";

        if (GetParam() == Manager::Openbox) {
            OpenResults();
            const auto box = CloseBoxOf(*dlg_->results());
            ASSERT_TRUE(box) << "no close box on the frame of 「送信結果」";
            test::ClickAt(*dlg_->results(), *box);
            EXPECT_TRUE(test::WaitFor([&] { return !ResultsOpen(); }, "the close box closed 「送信結果」"));
            EXPECT_TRUE(MainWindowOpen());
        }

        // The About box (modal) takes Esc, and only it closes. Its loop keeps this code
        // waiting: the key comes from the background once the box holds the focus.
        const std::string pid = std::to_string(::getpid());
        auto answered = test::InBackgroundWithStatus(
            test::FocusFunction() + "for i in $(seq 600); do for w in $(xdotool search --onlyvisible --pid " + pid +
            "); do if [ \"$(xdotool getwindowname $w)\" = 'ﾊﾞｰｼﾞｮﾝ情報' ]; then "
            "corvalle_focus $w && xdotool key Escape && exit 0; exit 1; fi; done; sleep 0.1; done; exit 1");
        test::ClickOn(*Ctl(IDC_VER));
        ASSERT_TRUE(test::WaitFor([&] { return answered() >= 0; }, "the About box showed and Esc was pressed in it",
                                  3 * test::kWaitMs));
        EXPECT_EQ(answered(), 0) << "the About box never held the keyboard focus";
        test::RunQueuedEvents();
        EXPECT_TRUE(MainWindowOpen()) << "Esc in the About box";
    }

    test::LoopbackServer server_;
};

TEST_P(DialogInputTest, DialogsTakeClicksAndKeysIdleAndDuringARun) {
    if (!test::InOwnProcess(GetParam())) return;
    ASSERT_TRUE(Open());
    ResultsTakeInput("idle");

    // A run that waits a minute between its two blogs: in progress all the while.
    ToggleWait();
    Click(IDC_PING);
    ASSERT_TRUE(test::WaitFor([&] { return !dlg_->run().idle() && !dlg_->run().inTick(); },
                              "the run sent its first blog and waits for the next"));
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
