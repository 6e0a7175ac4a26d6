/*
 * Runs start.sh from the PDS folder as a child process whose standard input and output are pipes,
 * waits up to kStartSeconds for its first output line, and takes the server URL from that line.
 * Failures are not thrown: the constructor stops and leaves the reason in problem_, which a test
 * checks before using url(). The destructor closes both pipes, which tells the script to stop the
 * server, then waits for the child, sending SIGTERM if it has not ended within 10 s.
 */
#include "bluesky_pds.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace corvalle::test {

namespace {
// The first start installs the server into a cache folder: minutes on a busy machine.
constexpr double kStartSeconds = 600;
}

// The environment variable wins when it is set and not empty; either folder counts only if
// start.sh is in it.
std::string BlueskyPds::Folder() {
    const char* set = std::getenv("CORVALLE_BLUESKY_PDS");
    const std::string folder = set && *set ? set : CORVALLE_BLUESKY_PDS_DIR;
    return std::filesystem::exists(std::filesystem::path(folder) / "start.sh") ? folder : std::string();
}

BlueskyPds::BlueskyPds() {
    const std::string folder = Folder();
    if (folder.empty()) {
        problem_ = "no start.sh in " + std::string(CORVALLE_BLUESKY_PDS_DIR) + " (set CORVALLE_BLUESKY_PDS)";
        return;
    }
    // O_CLOEXEC keeps all four pipe ends out of the script; the copies dup2 makes onto 0 and 1 do
    // not carry the flag, so only those survive the exec.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        problem_ = "no pipe";
        return;
    }
    const std::string script = folder + "/start.sh";
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::execl(script.c_str(), script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartSeconds);
    // Each poll waits only for the time left before the deadline, so the whole start stays within
    // kStartSeconds however many partial reads it takes.
    while (line.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{out_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            problem_ = "the PDS did not say it was ready";
            return;
        }
        char buffer[512];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            problem_ = "start.sh ended before the PDS was ready";
            return;
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    // The line must begin with the word "pds" and then the URL; any words after those two are
    // ignored.
    std::istringstream words(line);
    std::string pds;
    words >> pds >> url_;
    if (pds != "pds" || url_.empty()) problem_ = "start.sh said: " + line;
}

BlueskyPds::~BlueskyPds() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    if (pid_ <= 0) return;
    // start.sh stops the server once its input closes: wait for that (a pidfd becomes
    // readable when the process ends), then end it if it has not within 10 s.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    pollfd p{ended, POLLIN, 0};
    // Without a pidfd there is no way to wait with a limit, so the child is sent SIGTERM at once.
    if (ended < 0 || ::poll(&p, 1, 10000) <= 0) ::kill(pid_, SIGTERM);
    if (ended >= 0) ::close(ended);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace corvalle::test
