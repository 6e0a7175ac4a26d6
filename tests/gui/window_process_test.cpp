// The real program under real input, without and with a window manager: its dialogs
// take clicks and keys beside the main window (the program runs no modal main window),
// and Esc closes only the dialog it is pressed in. Keys go to a window once X says it
// holds the focus; the click on 閉じる lands where the button stands.
#include "private_display.h"
#include "folder.h"
#include "results_dlg.h"
#include "support/work_dir.h"
#include "window_fixture.h"
#include "x_input.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

namespace corvalle {
namespace {

using Manager = test::PrivateDisplay::Manager;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the X window `id` stands on the screen (xwininfo knows it under a reparenting
// window manager, where xdotool's geometry is off by the frame).
Geometry XGeometry(const std::string& id, const std::string& display) {
    Geometry g;
    std::istringstream info(test::Shell("xwininfo -id " + id, display));
    for (std::string line; std::getline(info, line);) {
        std::sscanf(line.c_str(), " Absolute upper-left X: %d", &g.x);
        std::sscanf(line.c_str(), " Absolute upper-left Y: %d", &g.y);
        std::sscanf(line.c_str(), " Width: %d", &g.width);
        std::sscanf(line.c_str(), " Height: %d", &g.height);
    }
    return g;
}

// Where 閉じる stands in 「送信結果」, from the button's own place as this process lays out
// the program's dialog (the same code, fonts and theme) in a twin of the window: its
// offset from the dialog's X window, and that window's size.
struct ButtonPlace {
    wxPoint offset;
    wxSize button, window;
};

ButtonPlace CloseButtonOfResults(const std::string& title) {
    test::WorkDir folder;
    test::WriteToolInfo(title, "about:blank");
    test::ScriptedMessages messages;
    ScopedMessageBoxHandler answering{
        [&](std::string_view text, MsgButtons buttons) { return messages.Answer(text, buttons); }};
    ButtonPlace place;
    auto* twin = new CMainDlg(Folder("."));
    if (twin->OnInitDialog()) {
        twin->Show();
        twin->OnResults();
        CResultsDlg* results = twin->results();
        if (test::WaitFor([&] { return test::Viewable(*results); }, "the twin's 「送信結果」 showed on the screen")) {
            const Geometry g = XGeometry(test::XWindowOf(*results), test::OwnDisplay());
            const wxRect button = Ctrl<wxWindow>(*results, wxID_CLOSE).GetScreenRect();
            place = {button.GetPosition() - wxPoint(g.x, g.y), button.GetSize(), wxSize(g.width, g.height)};
        }
    } else {
        ADD_FAILURE() << "the twin of the window did not start";
    }
    twin->Destroy();
    test::WaitUntilDeleted(twin, "the twin");
    return place;
}

class WindowProcessTest : public testing::TestWithParam<Manager> {
protected:
    std::string Xdo(const std::string& args) { return test::Shell("xdotool " + args + " 2>/dev/null", display_->name()); }
    std::string Windows() { return Xdo("search --onlyvisible --pid " + std::to_string(pid_)); }
    // The program's visible window named `name`, if there is one.
    std::string Find(const std::string& name) {
        std::istringstream ids(Windows());
        for (std::string id; ids >> id;) {
            std::string title = Xdo("getwindowname " + id);
            if (!title.empty() && title.back() == '\n') title.pop_back();
            if (title == name) return id;
        }
        return "";
    }
    // Waits until the window named `name` shows (or, with `shown` false, is gone).
    std::string WaitFor(const std::string& name, bool shown = true) {
        std::string id;
        test::RunUntil([&] { return (id = Find(name)).empty() != shown; }, test::kWaitMs);
        if (id.empty() == shown) ADD_FAILURE() << "within 30 s, " << name << (shown ? " never showed" : " never closed");
        return id;
    }
    // Gives the window `id` the keyboard focus; false, with a failure, when it never holds it.
    bool Focus(const std::string& id, const std::string& name) {
        if (test::Shell(test::FocusCommand(id, "echo focused"), display_->name()).find("focused") != std::string::npos)
            return true;
        ADD_FAILURE() << name << " never held the keyboard focus";
        return false;
    }
    bool Running() { return ::waitpid(pid_, &status_, WNOHANG) == 0; }
    // Right click on the window's margin, then the menu item's key once the menu shows;
    // again should the menu stay. The menu is the new override-redirect window that opened
    // where the click was: the program may map other windows of its own meanwhile (WebKit's
    // off-screen ones among them), which never take the key.
    void Menu(const std::string& main, char key) {
        if (!Focus(main, "the main window")) return;
        std::istringstream listed(Windows());
        const std::set<std::string> before{std::istream_iterator<std::string>(listed), {}};
        const Geometry g = XGeometry(main, display_->name());
        const wxPoint click(g.x + 4, g.y + g.height / 3);
        Xdo("mousemove --sync " + std::to_string(click.x) + " " + std::to_string(click.y) + " click 3");
        auto isMenu = [&](const std::string& id) {
            const std::string info = test::Shell("xwininfo -id " + id + " 2>/dev/null", display_->name());
            if (info.find("IsViewable") == std::string::npos ||
                info.find("Override Redirect State: yes") == std::string::npos)
                return false;
            const Geometry w = XGeometry(id, display_->name());
            return wxRect(w.x, w.y, w.width, w.height).Inflate(8).Contains(click);
        };
        std::string menu;
        test::RunUntil(
            [&] {
                std::istringstream now(Windows());
                for (std::string id; now >> id;)
                    if (!before.count(id) && isMenu(id)) menu = id;
                return !menu.empty();
            },
            test::kWaitMs);
        if (menu.empty()) {
            ADD_FAILURE() << "the menu never showed; the program's windows: " << Windows();
            return;
        }
        auto shows = [&] {
            return test::Shell("xwininfo -id " + menu + " 2>/dev/null", display_->name()).find("IsViewable") !=
                   std::string::npos;
        };
        for (int attempt = 0; attempt < 6 && shows(); ++attempt) {
            Xdo(std::string("key ") + key);
            test::RunUntil([&] { return !shows(); }, 5000);
        }
        if (shows())
            ADD_FAILURE() << "the menu never took its key " << key << ":\n"
                          << test::Shell("xwininfo -id " + menu, display_->name());
    }
    void Escape(const std::string& window, const std::string& name) {
        if (Focus(window, name)) Xdo("key Escape");
    }
    void TearDown() override {
        if (pid_ > 0 && Running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
    }

    test::WorkDir dir_;
    std::optional<test::PrivateDisplay> display_;
    pid_t pid_ = -1;
    int status_ = 0;
};

TEST_P(WindowProcessTest, DialogsTakeInputBesideTheMainWindow) {
    const ButtonPlace close = CloseButtonOfResults("本物の窓");
    ASSERT_GT(close.button.x, 0) << "the twin showed no 閉じる";
    display_.emplace("1280x1024x24", GetParam());
    ASSERT_TRUE(*display_) << display_->error();
    test::WriteToolInfo("本物の窓", "about:blank");
    const std::string display = display_->name();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::execl(CORVALLE_WINDOW_PATH, CORVALLE_WINDOW_PATH, ".", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string main = WaitFor("本物の窓");
    ASSERT_FALSE(main.empty());

    // 「送信結果」 from the menu: 閉じる closes it.
    Menu(main, 'r');
    std::string results = WaitFor("送信結果");
    ASSERT_FALSE(results.empty());
    ASSERT_TRUE(Focus(results, "送信結果"));
    const Geometry g = XGeometry(results, display);
    ASSERT_EQ(wxSize(g.width, g.height), close.window) << "the program's 「送信結果」 is laid out as its twin here";
    Xdo("mousemove --sync " + std::to_string(g.x + close.offset.x + close.button.x / 2) + " " +
        std::to_string(g.y + close.offset.y + close.button.y / 2) + " click 1");
    EXPECT_TRUE(WaitFor("送信結果", false).empty()) << "閉じる took the click";
    EXPECT_TRUE(Running());

    // Esc in 「送信結果」 and in the About box closes only them: the main window then still
    // takes the focus, and the program runs on.
    for (auto [key, name] : {std::pair{'r', "送信結果"}, std::pair{'a', "ﾊﾞｰｼﾞｮﾝ情報"}}) {
        Menu(main, key);
        const std::string dialog = WaitFor(name);
        ASSERT_FALSE(dialog.empty()) << name;
        Escape(dialog, name);
        EXPECT_TRUE(WaitFor(name, false).empty()) << name;
        EXPECT_TRUE(Focus(main, "the main window")) << "Esc in " << name << " left the main window";
        EXPECT_TRUE(Running()) << "Esc in " << name << " left the program running";
        EXPECT_FALSE(Find("本物の窓").empty());
    }

    // Esc in the main window ends the program.
    Escape(main, "the main window");
    test::RunUntil([&] { return !Running(); }, test::kWaitMs);
    EXPECT_FALSE(Running()) << "Esc in the main window did not end the program within 30 s";
    EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 0);
    EXPECT_TRUE(std::filesystem::exists("rssdata.dat")) << "closed the usual way";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, WindowProcessTest, testing::Values(Manager::None, Manager::Openbox),
                         [](const testing::TestParamInfo<Manager>& p) {
                             return p.param == Manager::None ? std::string("NoManager") : std::string("Openbox");
                         });

}  // namespace
}  // namespace corvalle
