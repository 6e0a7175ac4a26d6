// An X display of a test's own: a private Xvfb of the size it needs, optionally with a
// window manager (openbox), so tests that need one do not disturb tests sharing the
// ordinary display. Both are ended when the object goes.
#pragma once

#include <sys/types.h>

#include "support/run_process.h"

#include <ostream>
#include <string>

namespace corvalle::test {

class PrivateDisplay {
public:
    enum class Manager { None, Openbox };
    explicit PrivateDisplay(const std::string& screen = "1280x1024x24", Manager manager = Manager::None);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N", or empty when the display could not be started (error() says why).
    const std::string& name() const { return name_; }
    const std::string& error() const { return error_; }
    explicit operator bool() const { return !name_.empty(); }

private:
    pid_t xvfb_ = -1, manager_ = -1;
    std::string name_, error_;
};

// How test names print a manager.
void PrintTo(PrivateDisplay::Manager manager, std::ostream* out);

// Runs the current test again in a process of its own on a private display (with the
// screen and window manager asked for) and with `env` set; in that process it returns
// true and the test goes on there. In the calling process it waits for the other one
// (at most a minute), reports its failures, puts what it printed in `result` when given,
// and returns false.
bool InOwnProcess(PrivateDisplay::Manager manager, const Environment& env = {},
                  const std::string& screen = "1280x1024x24", ProcessResult* result = nullptr);
// True in a process started by InOwnProcess.
bool InOwnedProcess();

// Runs `command` through the shell with DISPLAY set to `display` and returns what it
// printed on stdout (for xdotool, xclip and the like).
std::string Shell(const std::string& command, const std::string& display);

}  // namespace corvalle::test
