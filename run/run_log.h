// The run log "pinglog.jsonl": every exchange of every run, by the window and by the
// command line alike, one JSON object per line.
#pragma once

#include "folder.h"
#include "log_key.h"
#include "ping_result.h"
#include "unique_fd.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvalle {

// At the start of a run a log past this size becomes "pinglog.jsonl.1".
inline constexpr std::uintmax_t kRunLogRotateBytes = 1024 * 1024;

struct RunLogEntry {
    std::string time;  // UTC, 2026-12-12T17:40:00Z
    std::string run;   // shared by every line of one run
    std::string via;   // "window" or "cli"
    PingResult result;  // its server masked (MaskedUrl), except on lines written before masking
    // HMAC-SHA256 of the whole server URL with the folder's key (RunLogKey::Hash); empty on
    // lines written before masking, or without a usable key.
    std::string serverHash = {};
};

// `result` as every display and the log show it: its server URL masked. (No detail names
// a server's URL; a hub's new location is a remote answer, shown as it came.)
PingResult MaskedResult(const PingResult& result);
// A line's server as shown: a URL masked (MaskedUrl); an account's name (the lines of
// kinds mastodon and bluesky name the account) as it is, since it is no URL and holds no secret.
std::string MaskedServer(const std::string& server, TargetKind kind);

// Renames a log past kRunLogRotateBytes to "pinglog.jsonl.1" (when nothing but an older
// log stands there). Only the holder of the folder's run lock calls this, so two runs
// never rotate at once.
void RotateRunLog(const std::filesystem::path& file);

// Appends the exchanges of one run. Each line goes out with one write in append mode,
// so lines of runs in other processes never mix inside a line; a line always starts on
// a line of its own, even after another writer's line was cut short (a full disk).
// A line holds the masked result and the hash of the whole server URL, made with the key
// in `keyFile` (made there on first need). Without a usable key the lines are still
// written, without a hash, and error() says why.
class RunLogWriter {
public:
    RunLogWriter(std::string via, std::filesystem::path file, const std::filesystem::path& keyFile);
    // The key beside the log file (Folder::runLogKey() for the folder's log).
    RunLogWriter(std::string via, std::filesystem::path file);

    const std::string& runId() const { return run_; }
    // False when the line could not be written; pinging goes on regardless.
    bool Append(const PingResult& result);
    // Why the log could not be written (or its key not used), from the first failure on.
    // The window asks this on its own thread while the worker appends.
    std::optional<std::string> error() const;

private:
    void SetError(std::string why);

    std::filesystem::path file_;
    std::string via_;
    std::string run_;
    std::optional<RunLogKey> key_;
    UniqueFd fd_;
    // The line being written, its room kept from line to line. Only the thread that
    // appends touches it.
    std::string line_;
    // Each server as the log shows it (masked) and its keyed hash, made once a run: a run
    // names the same few servers on every line, and each is parsed and hashed anew
    // otherwise. Only the thread that appends touches it.
    struct ServerShown {
        std::string masked, hash;
    };
    std::unordered_map<std::string, ServerShown> servers_;
    std::int64_t expectedEnd_ = -1;  // where our last line ended, while nobody wrote after it
    std::time_t timeShownAt_ = -1;   // the second `timeShown_` tells
    std::string timeShown_;
    mutable std::mutex mutex_;
    std::optional<std::string> error_;  // guarded by mutex_
};

// One entry as JSON text, without its line feed. Bytes that are not UTF-8 come out as
// U+FFFD, control characters escaped, so the line is always valid JSON.
std::string RunLogLine(const RunLogEntry& entry);
// The same object without the fields that the lines of one run share (time, run, via).
std::string ResultJson(const PingResult& result);
// Nothing for a line that is not one of ours (broken, cut off, or of another shape).
std::optional<RunLogEntry> ParseRunLogLine(std::string_view line);

// The lines of the last `runs` runs, in the order they were written; the rotated log is
// read too when the current one holds fewer runs. Lines that do not parse are skipped.
// No log at all gives no lines; one that cannot be read (something other than a file in
// its place, a read error) gives the failure.
tl::expected<std::vector<RunLogEntry>, FileFailure> ReadLastRuns(int runs, const std::filesystem::path& file);

// The current time as the log writes it.
std::string UtcTimestamp();

}  // namespace corvalle
