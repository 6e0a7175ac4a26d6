// The real program's start-up failures: the message box appears, the user presses OK,
// and the process ends with the status of its failure, without writing the blog file.
#include "support/work_dir.h"
#include "toolinfo.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace corvalle {
namespace {

std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    return out;
}

// Starts the window program, clicks the OK button of the box it shows, and returns its
// exit status (-1 when it did not end in time). The click is repeated every second
// until the program ends, as a box may still be growing to its size when first seen.
int RunAndAnswerFirstBox() {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(CORVALLE_WINDOW_PATH, CORVALLE_WINDOW_PATH, ".", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto nextClick = std::chrono::steady_clock::now();
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() >= nextClick) {
            std::string window = Capture("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null | head -n 1");
            if (!window.empty()) {
                window.pop_back();
                std::string geometry = Capture("xdotool getwindowgeometry --shell " + window);
                int x = 0, y = 0, w = 0, h = 0;
                std::sscanf(geometry.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &x, &y, &w, &h);
                // The OK button spans the bottom of the box.
                std::string click = "xdotool mousemove --sync " + std::to_string(x + w / 2) + " " +
                                    std::to_string(y + h - 15) + " click 1";
                if (std::system(click.c_str()) == 0) nextClick = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

TEST(StartupProcess, FailuresExitWithTheirStatus) {
    struct Case {
        std::string toolinfo;  // empty: no file
        int status;
    } cases[] = {{"", 1}, {std::string(100, '\xA0'), 1}, {std::string(2832, '\xA0'), 255}};
    for (const Case& c : cases) {
        test::WorkDir dir;
        if (!c.toolinfo.empty()) test::WriteFile(kToolInfoFileName, c.toolinfo);
        EXPECT_EQ(RunAndAnswerFirstBox(), c.status) << c.toolinfo.size();
        EXPECT_FALSE(std::filesystem::exists("rssdata.dat"));
    }
}

}  // namespace
}  // namespace corvalle
