#include "commands.h"

#include "codepage.h"
#include "run_log.h"
#include "server_health.h"
#include "server_list.h"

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
    std::vector<std::string> names;
    for (const std::string& s : servers) names.push_back(Cp932ToUtf8(s));
    const std::vector<ServerHealth> health =
        parsed->Has("health") ? HealthOfServers(names, entries) : std::vector<ServerHealth>{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::cout << OneLine(names[i]);
        if (!health.empty()) {
            const ServerHealth& h = health[i];
            std::cout << '\t' << h.lastOk.value_or("never") << '\t' << h.runsNotOk << '\t' << OneLine(h.lastDetail)
                      << '\t' << (h.dead() ? "dead?" : "");
        }
        std::cout << '\n';
    }
    return 0;
}

}  // namespace corvalle::cli
