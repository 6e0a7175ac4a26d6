/*
 * Runs a Python script as a child process whose standard output comes back through a pipe, and
 * reads its line protocol. The constructor waits for a "PORT n" line; ReadCalls and CallsOf then
 * collect later "CALL\t" lines into calls_, keeping the text after the prefix. ReadLine keeps
 * partial reads in buffer_, so a line split across reads, or several lines in one read, are
 * handled. PublishEntry and ReleaseHeld control the peer from outside by POSTing to its control
 * paths through a separate python3 process.
 */
#include "python_peer.h"

#include "run_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace corvalle::test {

std::string TestSourceDir() { return CORVALLE_TEST_SOURCE_DIR; }

namespace {
// The URL and body are pasted between single quotes in Python source. Being a fatal gtest
// assertion in a void helper, ASSERT_EQ ends only this helper, not the test.
void PostControl(const PythonPeer& peer, const std::string& path, const std::string& body) {
    ASSERT_EQ(RunProcess("/usr/bin/python3", {"-c", "import urllib.request as u; u.urlopen(u.Request('" +
                                                        peer.url(path) + "', data=b'" + body + "', method='POST'))"})
                  .status,
              0);
}
}  // namespace

void PublishEntry(const PythonPeer& peer, const std::string& path, std::time_t date) {
    char when[64];
    std::tm utc{};
    ::gmtime_r(&date, &utc);
    // An HTTP date in UTC: time 0 becomes "Thu, 01 Jan 1970 00:00:00 GMT".
    std::strftime(when, sizeof when, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    PostControl(peer, "/control/item", "path=" + path + "&date=" + when);
}

void ReleaseHeld(const PythonPeer& peer) { PostControl(peer, "/control/release", ""); }

PythonPeer::PythonPeer(const std::string& script, const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::string path = TestSourceDir() + "/" + script;
    // -u makes Python's output unbuffered, so each PORT and CALL line reaches the pipe as soon as
    // it is printed.
    std::vector<std::string> argv = {"python3", "-u", path};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = ::fork();
    if (pid_ == 0) {
        // The peer ends with the test, even when the test crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(fds[1], 1);
        std::vector<char*> cargs;
        for (auto& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        ::execvp("python3", cargs.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
    std::string line;
    // Lines before PORT are skipped, and each ReadLine call gets a fresh 15 seconds.
    while (ReadLine(line, 15)) {
        if (line.rfind("PORT ", 0) == 0) {
            port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
            return;
        }
    }
    throw std::runtime_error("the Python peer " + script + " did not start");
}

// After SIGTERM, waitpid collects the child so that no zombie is left.
PythonPeer::~PythonPeer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

std::string PythonPeer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns false on a time-out, end of file or read error; bytes after the first line stay in
// buffer_ for the next call.
bool PythonPeer::ReadLine(std::string& line, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        auto nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return true;
        }
        // The time left is recomputed on each pass, so every poll and read shares one deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[4096];
        ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

// Returns every call collected so far, not only new ones, and drops lines that are not calls;
// `seconds` applies to each line read, not to the whole wait.
std::vector<std::string> PythonPeer::ReadCalls(std::size_t n, double seconds) {
    std::string line;
    while (calls_.size() < n && ReadLine(line, seconds)) {
        if (line.rfind("CALL\t", 0) == 0) calls_.push_back(line.substr(5));
    }
    return calls_;
}

std::vector<std::string> PythonPeer::CallsOf(const std::string& what, std::size_t n, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::string> of;
    for (;;) {
        of.clear();
        for (const std::string& call : calls_)
            if (call.rfind(what + "\t", 0) == 0) of.push_back(call.substr(what.size() + 1));
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (of.size() >= n || left <= 0) return of;
        std::string line;
        if (!ReadLine(line, left)) return of;
        if (line.rfind("CALL\t", 0) == 0) calls_.push_back(line.substr(5));
    }
}

}  // namespace corvalle::test
