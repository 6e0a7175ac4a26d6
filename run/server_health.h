// What the run log knows of each ping server: when it last took a ping, and how many
// runs in a row it has not. The command line's `servers --health` and the window's
// server dialog both show this.
#pragma once

#include "run_log.h"

#include <optional>
#include <string>
#include <vector>

namespace corvalle {

// A server not ok in this many runs in a row is probably gone.
inline constexpr int kDeadAfterRuns = 3;

struct ServerHealth {
    std::optional<std::string> lastOk;  // the log's time of its last ok exchange
    int runsNotOk = 0;       // runs in a row, up to the latest it was in, without an ok
    PingResult last;         // its last exchange
    bool dead() const { return runsNotOk >= kDeadAfterRuns; }
};

// The health of `server` (its whole URL, UTF-8) from `entries`, the log's lines in the
// order they were written. A run counts as ok for a server when any of its exchanges
// with it was ok; runs are taken in the order they first name the server.
// A line names its server by the hash of the whole URL made with `key`; a line without
// one (written before masking, or without a key) by the URL it holds, so an older line's
// whole URL still counts for its server. Without a key only the URLs are compared.
// The result's `last` is as the log holds it: show it through MaskedResult.
ServerHealth HealthOf(const std::string& server, const std::vector<RunLogEntry>& entries,
                      const RunLogKey* key = nullptr);

// The same for each of `servers`, in one pass over the entries.
std::vector<ServerHealth> HealthOfServers(const std::vector<std::string>& servers,
                                          const std::vector<RunLogEntry>& entries, const RunLogKey* key = nullptr);

}  // namespace corvalle
