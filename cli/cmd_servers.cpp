#include "commands.h"

#include "announce_file.h"
#include "codepage.h"
#include "indexnow_key.h"
#include "run_log.h"
#include "server_health.h"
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
    "--health adds what the run log pinglog.jsonl knows of each, and lists after them\n"
    "the WebSub hubs the blogs' feeds name and the IndexNow endpoint (when a blog has a\n"
    "key), from announce.json:\n"
    "  SERVER<TAB>LAST OK<TAB>RUNS NOT OK<TAB>LAST DETAIL<TAB>MARK<TAB>KIND\n"
    "LAST OK is the time of its last 'ok' ('never' when there is none), RUNS NOT OK how\n"
    "many runs in a row, up to the latest, it has not been ok in, MARK is 'dead?' when\n"
    "that is 3 or more, and KIND is 'ping', 'websub' or 'indexnow'.\n";

// The hubs of every blog and the IndexNow endpoint when a blog has a key, in that order.
std::vector<std::pair<std::string, std::string>> OtherTargets(const Context& cx) {
    std::vector<std::pair<std::string, std::string>> targets;
    AnnounceFile announce;
    if (announce.Load(cx.folder().announce())) return targets;  // nothing known besides ping.txt
    bool anyKey = false;
    for (const std::string& site : announce.Sites()) {
        const AnnounceBlog blog = announce.Blog(site);
        anyKey = anyKey || IsIndexNowKey(blog.indexNowKey);
        if (blog.feedSource == FeedSource::None) continue;
        for (const std::string& hub : blog.hubs)
            if (std::find(targets.begin(), targets.end(), std::pair<std::string, std::string>{hub, "websub"}) == targets.end())
                targets.emplace_back(hub, "websub");
    }
    if (anyKey) targets.emplace_back(announce.Settings().indexNowEndpoint, "indexnow");
    return targets;
}

}  // namespace

int RunServers(const Context& cx, const Args& args) {
    int status = 0;
    auto parsed = ParseOrFail(cx, "servers", args, {{"health"}}, kHelp, status);
    if (!parsed) return status;
    if (!parsed->positional.empty()) return cx.Fail(2, "servers: takes no arguments");
    std::vector<std::string> servers;
    if (auto loaded = LoadPingServers(servers, cx.folder().servers()); !loaded)
        return cx.Fail(1, "servers: " + FileFailureText(loaded.error()));
    std::vector<RunLogEntry> entries;
    if (parsed->Has("health")) {
        std::string error;
        entries = ReadLastRuns(std::numeric_limits<int>::max(), cx.folder().runLog(), &error);
        if (!error.empty()) return cx.Fail(1, "servers: " + error);
    }
    std::vector<std::string> names, kinds;
    for (const std::string& s : servers) {
        names.push_back(Cp932ToUtf8(s));
        kinds.emplace_back("ping");
    }
    if (!parsed->Has("health")) {
        for (const std::string& name : names) std::cout << ShownSafely(name) << '\n';
        return 0;
    }
    for (auto& [address, kind] : OtherTargets(cx)) {
        names.push_back(address);
        kinds.push_back(kind);
    }
    const std::vector<ServerHealth> health = HealthOfServers(names, entries);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const ServerHealth& h = health[i];
        std::cout << ShownSafely(names[i]) << '\t' << h.lastOk.value_or("never") << '\t' << h.runsNotOk << '\t'
                  << ShownSafely(h.last.detail) << '\t' << (h.dead() ? "dead?" : "") << '\t' << kinds[i] << '\n';
    }
    return 0;
}

}  // namespace corvalle::cli
