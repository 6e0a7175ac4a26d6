// The two ways `corvalle-cli ping` runs: every chosen blog to every target (as the
// window does), or, with --changed, only the blogs whose feeds have news.
#pragma once

#include "blog_list.h"
#include "blog_sender.h"
#include "run_log.h"
#include "run_tally.h"

#include <optional>
#include <string>
#include <vector>

namespace corvalle::cli {

struct PingContext {
    const BlogList& blogs;
    std::vector<std::size_t> chosen;  // indexes into `blogs`, in list order
    const PingServers& servers;
    RunLogWriter& log;
    SendOptions options;
    int jobs = kDefaultJobs;
    double waitSeconds = 1;
    bool json = false, quiet = false, dryRun = false;
    std::optional<int> minIntervalMinutes;  // --min-interval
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
// The summary on stderr and the exit status.
int Finish(const RunTally& tally, double seconds);

int RunPlainPing(const PingContext& context);
int RunChangedPing(const PingContext& context);

}  // namespace corvalle::cli
