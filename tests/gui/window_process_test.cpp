// The real program under real input, without and with a window manager: its dialogs
// take clicks and keys beside the main window (the program runs no modal main window),
// and Esc closes only the dialog it is pressed in.
#include "private_display.h"
#include "support/work_dir.h"
#include "window_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

namespace corvalle {
namespace {

using Manager = test::PrivateDisplay::Manager;
using Clock = std::chrono::steady_clock;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class WindowProcessTest : public testing::TestWithParam<Manager> {
protected:
    std::string Xdo(const std::string& args) { return test::Shell("xdotool " + args + " 2>/dev/null", display_->name()); }
    // The program's visible window named `name`, if there is one.
    std::string Find(const std::string& name) {
        std::istringstream ids(Xdo("search --onlyvisible --pid " + std::to_string(pid_)));
        for (std::string id; ids >> id;) {
            std::string title = Xdo("getwindowname " + id);
            if (!title.empty() && title.back() == '\n') title.pop_back();
            if (title == name) return id;
        }
        return "";
    }
    std::string WaitFor(const std::string& name, bool shown = true) {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        std::string id;
        while ((id = Find(name)).empty() == shown && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return id;
    }
    // Where the window's client area stands on the screen (xwininfo knows it under a
    // reparenting window manager, where xdotool's geometry is off by the frame).
    Geometry GeometryOf(const std::string& id) {
        Geometry g;
        std::istringstream info(test::Shell("xwininfo -id " + id, display_->name()));
        for (std::string line; std::getline(info, line);) {
            std::sscanf(line.c_str(), " Absolute upper-left X: %d", &g.x);
            std::sscanf(line.c_str(), " Absolute upper-left Y: %d", &g.y);
            std::sscanf(line.c_str(), " Width: %d", &g.width);
            std::sscanf(line.c_str(), " Height: %d", &g.height);
        }
        return g;
    }
    bool Running() { return ::waitpid(pid_, &status_, WNOHANG) == 0; }
    // Right click on the window's margin, then the menu item's key once the menu shows.
    void Menu(const std::string& main, char key) {
        const std::size_t before = Xdo("search --onlyvisible --pid " + std::to_string(pid_)).size();
        const Geometry g = GeometryOf(main);
        Xdo("mousemove --sync " + std::to_string(g.x + 4) + " " + std::to_string(g.y + g.height / 3) + " click 3");
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Xdo("search --onlyvisible --pid " + std::to_string(pid_)).size() <= before && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Xdo(std::string("key ") + key);
    }
    void Escape(const std::string& window) { Xdo("mousemove --window " + window + " 5 5 key Escape"); }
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
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // 「送信結果」 from the menu: 閉じる (the bottom-right button) closes it.
    Menu(main, 'r');
    std::string results = WaitFor("送信結果");
    ASSERT_FALSE(results.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Geometry g = GeometryOf(results);
    Xdo("mousemove --sync " + std::to_string(g.x + g.width - 16) + " " + std::to_string(g.y + g.height - 16) + " click 1");
    EXPECT_TRUE(WaitFor("送信結果", false).empty()) << "閉じる took the click";
    EXPECT_TRUE(Running());

    // Esc in 「送信結果」 and in the About box closes only them.
    for (auto [key, name] : {std::pair{'r', "送信結果"}, std::pair{'a', "ﾊﾞｰｼﾞｮﾝ情報"}}) {
        Menu(main, key);
        const std::string dialog = WaitFor(name);
        ASSERT_FALSE(dialog.empty()) << name;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Escape(dialog);
        EXPECT_TRUE(WaitFor(name, false).empty()) << name;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(Running()) << "Esc in " << name << " left the program running";
        EXPECT_FALSE(Find("本物の窓").empty());
    }

    // Esc in the main window ends the program.
    Escape(main);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Running() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(Running());
    EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 0);
    EXPECT_TRUE(std::filesystem::exists("rssdata.dat")) << "closed the usual way";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, WindowProcessTest, testing::Values(Manager::None, Manager::Openbox),
                         [](const testing::TestParamInfo<Manager>& p) {
                             return p.param == Manager::None ? std::string("NoManager") : std::string("Openbox");
                         });

}  // namespace
}  // namespace corvalle
