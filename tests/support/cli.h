// corvalle-cli run by a test in the test's own folder: "-C" names it, so the folder rule
// (the current folder only when it holds rssdata.dat) never sends a test elsewhere.
// Needs CORVALLE_CLI_PATH, which the test programs that run the CLI define.
#pragma once

#include "support/run_process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvalle::test {

inline ProcessResult RunCli(std::vector<std::string> args, double seconds = 90) {
    args.insert(args.begin(), {"-C", std::filesystem::current_path().string()});
    return RunProcess(CORVALLE_CLI_PATH, args, seconds);
}

// A line of corvalle-cli's on stderr for `message`, as RunCli's folder gives it.
inline std::string CliError(const std::string& message) {
    return "corvalle-cli: " + message + " (folder " + std::filesystem::current_path().string() + ")\n";
}

}  // namespace corvalle::test
