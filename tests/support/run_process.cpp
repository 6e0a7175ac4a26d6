/*
 * Run forks and execs a program, with its standard output and error, and its input when one is
 * given, on close-on-exec pipes. It then reads both outputs together with poll until both reach
 * end of file or the deadline passes. RunProcess and RunProcessWithInput differ only in the input;
 * without one, the child reads /dev/null. waitpid runs after the reading, so a child killed at the
 * deadline is still collected.
 */
#include "run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <chrono>
#include <sstream>
#include <stdexcept>

namespace corvalle::test {

namespace {

ProcessResult Run(const std::string& program, const std::vector<std::string>& args, const std::string* input,
                  double seconds, const Environment& env) {
    int out[2], err[2], in[2] = {-1, -1};
    // With O_CLOEXEC the original pipe ends close in the child at exec, while the dup2 copies on
    // 0, 1 and 2 stay open.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (input && ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (input) {
            ::dup2(in[0], 0);
        } else {
            int devnull = ::open("/dev/null", O_RDONLY);
            ::dup2(devnull, 0);
        }
        // The environment is changed in the child only, after fork, so the test process keeps its
        // own.
        for (const auto& [name, value] : env) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> cargs;
        for (auto& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        ::execv(program.c_str(), cargs.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (input) {
        // Small inputs only: they fit in the pipe, so writing cannot wait on the child.
        ::close(in[0]);
        // SIGPIPE stays ignored for the whole test process after this call, so a write to a child
        // that has already exited returns an error instead.
        std::signal(SIGPIPE, SIG_IGN);
        if (::write(in[1], input->data(), input->size()) < 0) {
            // the child left without reading: its result tells
        }
        ::close(in[1]);
    }
    ProcessResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    // The number of output pipes not yet at end of file.
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // At the deadline the child is killed and both pipes are closed; the output read so far is
        // kept.
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            result.timedOut = true;
            for (pollfd& p : fds)
                if (p.fd >= 0) ::close(p.fd);
            break;
        }
        ::poll(fds, 2, static_cast<int>(left.count()));
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts as readable, so the end of file after the child exits is read as 0
            // and the pipe is counted as closed.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // exit(3) gives 3; a child ended by a signal, including the time-out kill, gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, double seconds,
                         const Environment& env) {
    return Run(program, args, nullptr, seconds, env);
}

ProcessResult RunProcessWithInput(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& input, double seconds, const Environment& env) {
    return Run(program, args, &input, seconds, env);
}

// "a\nb\n" gives {"a", "b"}, and a last line without a line feed is kept; carriage returns stay in
// the lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace corvalle::test
