// Runs a program to its end and collects what it printed.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvalle::test {

struct ProcessResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    bool timedOut = false;  // killed at the deadline
    std::string out;
    std::string err;
};

// Variables set for a child (an empty value removes the variable).
using Environment = std::vector<std::pair<std::string, std::string>>;

// A program that has not ended after `seconds` is killed.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, double seconds = 90,
                         const Environment& env = {});

// The same with `input` on the program's standard input (then closed).
ProcessResult RunProcessWithInput(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& input, double seconds = 90, const Environment& env = {});

// The lines of a program's output, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

}  // namespace corvalle::test
