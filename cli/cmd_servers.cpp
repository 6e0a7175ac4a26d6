#include "commands.h"

#include "server_list.h"

#include <iostream>

namespace corvalle::cli {

int RunServers(const Args& args) {
    if (WantsHelp(args)) {
        std::cout << "Usage: corvalle-cli servers\n\n"
                     "Lists the ping servers of ping.txt in the current folder, one per line,\n"
                     "as the window loads them (bytes unchanged).\n";
        return 0;
    }
    if (!args.empty()) return Fail(2, "servers: takes no arguments");
    std::vector<std::string> servers;
    if (auto error = LoadPingServers(servers)) return Fail(1, "servers: " + *error);
    for (const std::string& s : servers) std::cout << s << '\n';
    return 0;
}

}  // namespace corvalle::cli
