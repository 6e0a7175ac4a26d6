#include "commands.h"
#include "message_box.h"

#include <iostream>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "Usage: corvalle-cli COMMAND [OPTIONS]\n"
    "\n"
    "Corvalle's command-line companion. It works on the files in the current folder.\n"
    "\n"
    "Commands:\n"
    "  send --server URL --site URL --title TEXT   send one weblogUpdates.ping\n"
    "  ping [--wait SECONDS] [--json]              ping every blog to every server\n"
    "  blogs                                       list the blogs in rssdata.dat\n"
    "  blogs add URL TITLE                         add a blog\n"
    "  blogs remove INDEX                          remove a blog\n"
    "  servers                                     list the ping servers in ping.txt\n"
    "  toolinfo create --title T --start-page URL [--message M]\n"
    "                                              write toolinfo.dat\n"
    "  toolinfo show                               show toolinfo.dat\n"
    "  collect URL [--since DATE] [--pages N]      collect item links of a feed search\n"
    "\n"
    "Run 'corvalle-cli COMMAND --help' for a command's options.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace corvalle::cli;
    Args args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << kUsage;
        return args.empty() ? 2 : 0;
    }
    // Messages of the core (such as "OpenURL Error") go to stderr; questions answer No.
    corvalle::ScopedMessageBoxHandler messages([](std::string_view text, corvalle::MsgButtons buttons) {
        std::cerr << text << '\n';
        return buttons == corvalle::MsgButtons::YesNo ? corvalle::MsgAnswer::No : corvalle::MsgAnswer::Ok;
    });
    std::string command = args[0];
    Args rest(args.begin() + 1, args.end());
    try {
        if (command == "send") return RunSend(rest);
        if (command == "ping") return RunPing(rest);
        if (command == "blogs") return RunBlogs(rest);
        if (command == "servers") return RunServers(rest);
        if (command == "toolinfo") return RunToolInfo(rest);
        if (command == "collect") return RunCollect(rest);
    } catch (const std::exception& e) {
        return Fail(2, e.what());
    }
    std::cerr << kUsage;
    return Fail(2, "unknown command '" + command + "'");
}
