// The run log "pinglog.jsonl": every exchange of every run, by the window and by the
// command line alike, one JSON object per line.
#pragma once

#include "ping_result.h"
#include "unique_fd.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalle {

inline constexpr const char* kRunLogFileName = "pinglog.jsonl";
// At the start of a run a log past this size becomes "pinglog.jsonl.1".
inline constexpr std::uintmax_t kRunLogRotateBytes = 1024 * 1024;

struct RunLogEntry {
    std::string time;  // UTC, 2026-12-12T17:40:00Z
    std::string run;   // shared by every line of one run
    std::string via;   // "window" or "cli"
    PingResult result;
};

// Appends the exchanges of one run. Each line goes out with one write in append mode,
// so lines of runs in other processes never mix inside a line.
class RunLogWriter {
public:
    explicit RunLogWriter(std::string via, std::filesystem::path file = kRunLogFileName);

    const std::string& runId() const { return run_; }
    // False when the line could not be written; pinging goes on regardless.
    bool Append(const PingResult& result);
    // Why the log could not be written, from the first failure on. The window asks
    // this on its own thread while the worker appends.
    std::optional<std::string> error() const;

private:
    void SetError(std::string why);

    std::filesystem::path file_;
    std::string via_;
    std::string run_;
    UniqueFd fd_;
    mutable std::mutex mutex_;
    std::optional<std::string> error_;  // guarded by mutex_
};

std::string RunLogLine(const RunLogEntry& entry);  // without its line feed
// Nothing for a line that is not one of ours (broken, cut off, or of another shape).
std::optional<RunLogEntry> ParseRunLogLine(std::string_view line);

// The lines of the last `runs` runs, in the order they were written; the rotated log is
// read too when the current one holds fewer runs.
std::vector<RunLogEntry> ReadLastRuns(int runs, const std::filesystem::path& file = kRunLogFileName);

// The current time as the log writes it.
std::string UtcTimestamp();

}  // namespace corvalle
