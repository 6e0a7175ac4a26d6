#include "commands.h"

#include "codepage.h"
#include "run_log.h"
#include "server_list.h"

#include <algorithm>
#include <iostream>
#include <limits>

namespace corvalle::cli {

namespace {
constexpr const char* kHelp =
    "Usage: corvalle-cli servers [--health]\n"
    "\n"
    "Lists the ping servers of ping.txt in the current folder, one per line in UTF-8,\n"
    "as the window loads them.\n"
    "\n"
    "--health adds what the run log pinglog.jsonl knows of each:\n"
    "  SERVER<TAB>LAST OK<TAB>RUNS NOT OK<TAB>LAST DETAIL<TAB>MARK\n"
    "LAST OK is the time of its last 'ok' ('never' when there is none), RUNS NOT OK how\n"
    "many runs in a row, up to the latest, it has not been ok in, and MARK is 'dead?'\n"
    "when that is 3 or more.\n";

constexpr int kDeadAfterRuns = 3;

struct Health {
    std::string lastOk = "never";
    int runsNotOk = 0;
    std::string lastDetail;
};

Health HealthOf(const std::string& server, const std::vector<RunLogEntry>& entries) {
    Health h;
    // Runs in the order they began; a run counts as ok when any exchange with the server was.
    std::vector<std::string> order;
    for (const RunLogEntry& e : entries)
        if (e.result.server == server && std::find(order.begin(), order.end(), e.run) == order.end())
            order.push_back(e.run);
    for (const std::string& run : order) {
        bool ok = false;
        for (const RunLogEntry& e : entries) {
            if (e.run != run || e.result.server != server) continue;
            h.lastDetail = e.result.detail;
            if (e.result.status == PingStatus::Ok) {
                ok = true;
                h.lastOk = e.time;
            }
        }
        h.runsNotOk = ok ? 0 : h.runsNotOk + 1;
    }
    return h;
}
}  // namespace

int RunServers(const Args& args) {
    int status = 0;
    auto parsed = ParseOrFail("servers", args, {{"health"}}, kHelp, status);
    if (!parsed) return status;
    if (!parsed->positional.empty()) return Fail(2, "servers: takes no arguments");
    std::vector<std::string> servers;
    if (auto error = LoadPingServers(servers)) return Fail(1, "servers: " + *error);
    std::vector<RunLogEntry> entries;
    if (parsed->Has("health")) {
        std::string error;
        entries = ReadLastRuns(std::numeric_limits<int>::max(), kRunLogFileName, &error);
        if (!error.empty()) return Fail(1, "servers: " + error);
    }
    for (const std::string& s : servers) {
        const std::string server = Cp932ToUtf8(s);
        std::cout << OneLine(server);
        if (parsed->Has("health")) {
            Health h = HealthOf(server, entries);
            std::cout << '\t' << h.lastOk << '\t' << h.runsNotOk << '\t' << OneLine(h.lastDetail) << '\t'
                      << (h.runsNotOk >= kDeadAfterRuns ? "dead?" : "");
        }
        std::cout << '\n';
    }
    return 0;
}

}  // namespace corvalle::cli
