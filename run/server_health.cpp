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

ServerHealth HealthOf(const std::string& server, const std::vector<RunLogEntry>& entries, const RunLogKey* key) {
    return HealthOfServers({server}, entries, key).front();
}

std::vector<ServerHealth> HealthOfServers(const std::vector<std::string>& servers,
                                          const std::vector<RunLogEntry>& entries, const RunLogKey* key) {
    // A server is known by its hash when there is a key, by its URL otherwise; a line
    // without a hash holds a whole URL (or a masked one, which matches no hash).
    std::unordered_map<std::string, std::string> hashed;  // each URL hashed once, however many lines
    auto identity = [&](const std::string& url) -> std::string {
        if (!key) return url;
        auto [it, isNew] = hashed.try_emplace(url);
        if (isNew) it->second = key->Hash(url);
        return it->second;
    };
    std::unordered_map<std::string, RunsOfServer> byServer;
    std::vector<std::string> ids;
    ids.reserve(servers.size());
    for (const std::string& s : servers) byServer.try_emplace(ids.emplace_back(identity(s)));
    for (const RunLogEntry& e : entries) {
        const std::string id = !e.serverHash.empty() ? (key ? e.serverHash : std::string()) : identity(e.result.server);
        if (auto it = byServer.find(id); !id.empty() && it != byServer.end()) it->second.Add(e);
    }
    std::vector<ServerHealth> health;
    health.reserve(servers.size());
    for (const std::string& id : ids) health.push_back(byServer[id].Health());
    return health;
}

}  // namespace corvalle
