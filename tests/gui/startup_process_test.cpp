// The real program's start-up failures: the message box appears, the user presses OK,
// and the process ends with the status of its failure, without writing the blog file.
#include "support/work_dir.h"
#include "toolinfo.h"
#include "wx_message_box.h"
#include "window_fixture.h"
#include "x_input.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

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

// Starts the window program, presses OK in the box it shows (Return, once X says the box
// holds the keyboard focus: OK is its only and default button), and returns the program's
// exit status (-1 when it did not end within half a minute). OK is pressed again while
// the program goes on, in case the box was not yet taking keys.
int RunAndAnswerFirstBox() {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(CORVALLE_WINDOW_PATH, CORVALLE_WINDOW_PATH, ".", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    auto nextPress = std::chrono::steady_clock::now();
    int status = 0;
    std::string box;
    // Until the program ends: OK pressed on its box once the box shows, again every 3 s
    // should a press be lost.
    const bool ended = test::RunUntil(
        [&] {
            if (::waitpid(pid, &status, WNOHANG) == pid) return true;
            if (std::chrono::steady_clock::now() >= nextPress) {
                box = Capture("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name '^" + kCaption +
                              "$' 2>/dev/null | head -n 1");
                if (!box.empty()) {
                    box.pop_back();
                    Capture(test::FocusCommand(box, "xdotool key Return"));
                    nextPress = std::chrono::steady_clock::now() + std::chrono::seconds(3);
                }
            }
            return false;
        },
        30000);
    if (ended) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ADD_FAILURE() << (box.empty() ? "no box showed" : "OK was pressed and the program did not end");
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

TEST(StartupProcess, FailuresExitWithTheirStatus) {
    struct Case {
        std::string toolinfo;
        int status;
    } cases[] = {{std::string(100, '\xA0'), 1}, {std::string(2832, '\xA0'), 255}};
    for (const Case& c : cases) {
        test::WorkDir dir;
        test::WriteFile(kToolInfoFileName, c.toolinfo);
        EXPECT_EQ(RunAndAnswerFirstBox(), c.status) << c.toolinfo.size();
        EXPECT_FALSE(std::filesystem::exists("rssdata.dat"));
        EXPECT_EQ(test::ReadFile(kToolInfoFileName), c.toolinfo) << "a broken file of the user's is left as it is";
        EXPECT_FALSE(std::filesystem::exists("ping.txt")) << "nothing is seeded beside a tool information";
    }
}

// `corvalle ~/blogs` on a new folder of the user's (or one the command line made): the
// window gets the starter files it lacks and comes up, without a word about a missing
// tool information; what the folder held stays.
TEST(StartupProcess, AFolderOfYourOwnIsGivenTheStarterFilesAndOpens) {
    test::WorkDir dir;
    std::filesystem::create_directory("blogs");
    test::WriteFile("blogs/ping.txt", "http://mine.example/RPC2\r\n");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(CORVALLE_WINDOW_PATH, CORVALLE_WINDOW_PATH, "blogs", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    std::string shown;
    const bool up = test::RunUntil(
        [&] {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            shown = Capture("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name . getwindowname %@ 2>/dev/null");
            return !shown.empty();
        },
        test::kWaitMs);
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(up) << "no window showed";
    // The seeded tool information's title; a message box would be named kCaption alone.
    EXPECT_NE(shown.find("ブログ更新Ping送信"), std::string::npos) << "a message box showed instead of the window: " << shown;
    EXPECT_EQ(test::ReadFile("blogs/toolinfo.dat"), test::ReadFile(CORVALLE_SEED_DIR "/toolinfo.dat"));
    EXPECT_EQ(test::ReadFile("blogs/ping.txt"), "http://mine.example/RPC2\r\n") << "never written over";
}

}  // namespace
}  // namespace corvalle
