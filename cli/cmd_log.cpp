/*
 * Prints the entries of the last N runs of the run log, grouped by run id. Runs appear in the
 * order their first entry appears, and entries within a run keep their log order. Text mode heads
 * each run with a '# run' line and prints each result through PrintResult. --json writes each
 * entry back as one JSON line, with its result passed through MaskedResult first.
 */
#include "commands.h"

#include "run_log.h"

#include <algorithm>
#include <iostream>
#include <utility>

namespace corvalle::cli {

namespace {
constexpr const char* kHelp =
    "Usage: corvalle-cli log [--runs N] [--json]\n"
    "\n"
    "Prints the exchanges of the last N runs (default 1) from the run log pinglog.jsonl\n"
    "in the current folder, whether the window or 'ping' made them, in the line formats\n"
    "of 'ping'. Each run starts with a line '# run ID via WINDOW-OR-CLI at TIME'\n"
    "(not with --json, whose objects carry time, run and via themselves).\n";
}  // namespace

int RunLog(const Context& cx, const Args& args) {
    int status = 0;
    auto parsed = ParseOrFail(cx, "log", args, {{"runs", 0, true}, {"json"}}, kHelp, status);
    if (!parsed) return status;
    if (!parsed->positional.empty()) return cx.Fail(2, "log: unexpected argument '" + parsed->positional[0] + "'");
    // The default "1" goes through the same parser as typed text, so 0 or anything above 100000 is
    // refused with exit 2.
    auto runs = ParseNumber<int>(parsed->Value("runs").value_or("1"), 1, 100000);
    if (!runs) return cx.Fail(2, "log: --runs takes a whole number from 1");
    const bool json = parsed->Has("json");
    // Runs that went on at once (the window and cron, say) are printed one after the other.
    const auto read = ReadLastRuns(*runs, cx.folder().runLog());
    if (!read) return cx.Fail(1, "log: " + FileFailureText(read.error()));
    const std::vector<RunLogEntry>& entries = *read;
    // order holds each distinct run id once, in first-seen order. Entries of two runs that
    // interleave in the log are therefore printed as two separate blocks.
    std::vector<std::string> order;
    for (const RunLogEntry& e : entries)
        if (std::find(order.begin(), order.end(), e.run) == order.end()) order.push_back(e.run);
    for (const std::string& run : order) {
        bool first = true;
        for (const RunLogEntry& e : entries) {
            if (e.run != run) continue;
            if (json) {
                // A line written before masking holds the whole URL.
                RunLogEntry shown = e;
                shown.result = MaskedResult(e.result);
                std::cout << JsonShownSafely(RunLogLine(shown)) << '\n';
                continue;
            }
            // std::exchange returns true only for the first entry of each run, so the heading is
            // printed once per run.
            if (std::exchange(first, false))
                std::cout << "# run " << ShownSafely(e.run) << " via " << ShownSafely(e.via) << " at " << ShownSafely(e.time) << '\n';
            PrintResult(e.result, false);
        }
    }
    return 0;
}

}  // namespace corvalle::cli
