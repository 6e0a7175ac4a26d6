#include "private_display.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace corvalle::test {

namespace {

pid_t Spawn(const std::vector<std::string>& argv, const std::string& display, int keepFd = -1) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd) ::close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

void End(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid = -1;
}

}  // namespace

std::string Shell(const std::string& command, const std::string& display) {
    std::string out;
    const std::string line = "DISPLAY=" + display + " " + command;
    if (FILE* p = ::popen(line.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    return out;
}

PrivateDisplay::PrivateDisplay(const std::string& screen, Manager manager) {
    int fds[2];
    if (::pipe(fds) != 0) {
        error_ = "no pipe";
        return;
    }
    // Xvfb picks a free display number itself and writes it to the pipe.
    xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                   "-noreset"},
                  "", fds[1]);
    ::close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (::poll(&p, 1, 200) <= 0) continue;
        char c[16];
        const ssize_t n = ::read(fds[0], c, sizeof c);
        if (n <= 0) break;
        number.append(c, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
        error_ = "Xvfb did not start";
        End(xvfb_);
        return;
    }
    name_ = ":" + number.substr(0, number.find('\n'));
    if (manager == Manager::None) return;
    manager_ = Spawn({"openbox", "--sm-disable"}, name_);
    // The manager is ready once it names its check window on the root window.
    while (std::chrono::steady_clock::now() < deadline) {
        if (Shell("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null", name_).find("window id") != std::string::npos)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "openbox did not start";
    name_.clear();
}

void PrintTo(PrivateDisplay::Manager manager, std::ostream* out) {
    *out << (manager == PrivateDisplay::Manager::None ? "no window manager" : "openbox");
}

bool InOwnedProcess() { return std::getenv("CORVALLE_OWN_PROCESS") != nullptr; }

bool InOwnProcess(PrivateDisplay::Manager manager, const Environment& env, const std::string& screen,
                  ProcessResult* result) {
    if (InOwnedProcess()) return true;
    PrivateDisplay display(screen, manager);
    EXPECT_TRUE(display) << display.error();
    if (!display) return false;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    Environment all = env;
    all.emplace_back("DISPLAY", display.name());
    all.emplace_back("CORVALLE_OWN_PROCESS", "1");
    const ProcessResult child = RunProcess(
        "/proc/self/exe", {std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()}, 60, all);
    EXPECT_FALSE(child.timedOut) << child.out << child.err;
    EXPECT_EQ(child.status, 0) << child.out << child.err;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out << child.err;
    if (result) *result = child;
    return false;
}

PrivateDisplay::~PrivateDisplay() {
    End(manager_);
    End(xvfb_);
}

}  // namespace corvalle::test
