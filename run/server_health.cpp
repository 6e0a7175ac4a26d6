#include "server_health.h"

#include <unordered_map>

namespace corvalle {

namespace {

// One server's exchanges, grouped by run in the order the runs first name it.
struct RunsOfServer {
    std::unordered_map<std::string, std::size_t> place;        // run id -> its place below
    std::vector<std::vector<const RunLogEntry*>> exchanges;  // per run, in log order

    void Add(const RunLogEntry& e) {
        auto [it, isNew] = place.try_emplace(e.run, exchanges.size());
        if (isNew) exchanges.emplace_back();
        exchanges[it->second].push_back(&e);
    }

    ServerHealth Health() const {
        ServerHealth h;
        const RunLogEntry* last = nullptr;
        for (const auto& run : exchanges) {
            bool ok = false;
            for (const RunLogEntry* e : run) {
                last = e;
                if (e->result.status == PingStatus::Ok) {
                    ok = true;
                    h.lastOk = e->time;
                }
            }
            h.runsNotOk = ok ? 0 : h.runsNotOk + 1;
        }
        if (last) h.last = last->result;
        return h;
    }
};

}  // namespace

ServerHealth HealthOf(const std::string& server, const std::vector<RunLogEntry>& entries) {
    return HealthOfServers({server}, entries).front();
}

std::vector<ServerHealth> HealthOfServers(const std::vector<std::string>& servers,
                                          const std::vector<RunLogEntry>& entries) {
    std::unordered_map<std::string, RunsOfServer> byServer;
    for (const std::string& s : servers) byServer.try_emplace(s);
    for (const RunLogEntry& e : entries)
        if (auto it = byServer.find(e.result.server); it != byServer.end()) it->second.Add(e);
    std::vector<ServerHealth> health;
    health.reserve(servers.size());
    for (const std::string& s : servers) health.push_back(byServer[s].Health());
    return health;
}

}  // namespace corvalle
