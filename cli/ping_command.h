// The two ways `corvalle-cli ping` runs: every chosen blog to every target (as the
// window does), or, with --changed, only the blogs whose feeds have news.
#pragma once

#include "blog_list.h"
#include "blog_sender.h"
#include "run_log.h"
#include "run_tally.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace corvalle::cli {

struct PingContext {
    const Context& cx;
    const BlogList& blogs;
    std::vector<std::size_t> chosen;  // indexes into `blogs`, in list order
    const PingServers& servers;
    RunLogWriter* log;  // null in a dry run, which writes no file
    SendOptions options;
    int jobs = kDefaultJobs;
    double waitSeconds = 1;
    bool json = false, quiet = false, dryRun = false;
    std::optional<int> minIntervalMinutes;  // --min-interval
    // A file problem found before the run began (the run lock, the log), already told:
    // the run goes on, and exits 1.
    bool fileProblemAtStart = false;
};

// A progress line on a terminal while a run goes on.
class Progress {
public:
    explicit Progress(bool shown) : shown_(shown) {}
    void Show(std::size_t blog, std::size_t blogs, const RunTally& tally);
    void Clear();

private:
    bool shown_;
};

// Prints a target's line (unless quiet and ok) and counts it.
void Report(const PingContext& context, const PingResult& result, RunTally& tally);
// A problem with a file (announce.json, the run log): a warning now, and the run, which
// still sends everything it can, exits 1.
void WarnFileProblem(const Context& cx, const std::string& message, bool& fileProblem);
// The summary on stderr (not under -q when every target was ok or skipped) and the exit
// status: 1 after a file problem, whatever the targets answered.
int Finish(const PingContext& context, const RunTally& tally, bool fileProblem,
           std::chrono::steady_clock::time_point start);

int RunPlainPing(const PingContext& context);
int RunChangedPing(const PingContext& context);

}  // namespace corvalle::cli
