/*
 * Entry point of corvalle-cli. Run reads the global options up to the command name with
 * getopt_long, picks the working folder with ChooseCliFolder and dispatches the command with a
 * Context built on that folder. main then checks that standard output was fully written. Usage
 * errors, folder problems and exceptions escaping a command exit 2, an output failure exits 1, and
 * otherwise the command's own status is returned.
 */
#include "commands.h"
#include "starter_servers.h"
#include "work_folder.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <iostream>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "Usage: corvalle-cli [-C DIR] COMMAND [OPTIONS] [--] [ARGUMENTS]\n"
    "       corvalle-cli --version | --help\n"
    "\n"
    "Corvalle's command-line companion: it announces your blogs' updates to the ping\n"
    "servers of ping.txt (weblogUpdates.extendedPing with the blog's feed, else the\n"
    "classic weblogUpdates.ping), to the WebSub hubs their feeds name and to IndexNow,\n"
    "every time or only when a feed has news (ping --changed, which the systemd user\n"
    "timer corvalle-announce.timer runs every 15 minutes once enabled).\n"
    "\n"
    "It works on the files of a folder: DIR with -C DIR; else the current folder when it\n"
    "holds rssdata.dat; else the per-user folder $XDG_DATA_HOME/corvalle\n"
    "(~/.local/share/corvalle), where the window works too, made when missing and given\n"
    "a starter ping.txt. Error lines name the folder.\n"
    "\n"
    "Commands (each says more with --help):\n"
    "  ping [--changed [--dry-run] [--min-interval M]] [--blog N|URL]... [OPTIONS]\n"
    "                          announce every blog, or only news; OPTIONS: --wait S,\n"
    "                          --timeout S, --jobs N, -q (--quiet), --json\n"
    "  send --server URL --site URL --title TEXT\n"
    "                          send one weblogUpdates.ping to one server\n"
    "  log [--runs N] [--json]\n"
    "                          show the last runs from the run log\n"
    "  blogs [list]            list the blogs in rssdata.dat\n"
    "  blogs add URL TITLE     add a blog and find its feed\n"
    "  blogs remove INDEX      remove a blog\n"
    "  blogs show N|URL        show a blog, its feed, hubs and key\n"
    "  blogs set N|URL [--title T] [--url U] [--feed URL|auto|none] [KEY OPTIONS]\n"
    "                          [POST OPTIONS]\n"
    "                          change a blog; KEY OPTIONS: --indexnow-key KEY|new|none,\n"
    "                          --indexnow-key-location URL|none; POST OPTIONS:\n"
    "                          --post-to NAME[,NAME]|none, --post-template TEXT\n"
    "  blogs discover [N|URL]  find the feed of a blog, or of all\n"
    "  feed N|URL [--json]     read a blog's feed, or the feed at URL\n"
    "  config [KEY [VALUE]]    show or set announce.json's settings\n"
    "  accounts [list]         list the Mastodon and Bluesky accounts\n"
    "  accounts add mastodon NAME --instance URL\n"
    "                          add an account; its token on standard input\n"
    "  accounts add bluesky NAME --handle H [--pds URL]\n"
    "                          add an account; its app password on standard input\n"
    "  accounts test NAME      prove an account's secret\n"
    "  accounts remove NAME    remove an account and its secret\n"
    "  servers [--health]      list the ping servers in ping.txt, with their health\n"
    "  servers add URL...      add ping servers to ping.txt\n"
    "  servers add --preset blogmura|with2|fc2 [--id ID] [--key KEY]\n"
    "                          add a blog ranking site's ping address\n"
    "  toolinfo create --title T --start-page URL [--message M]\n"
    "                          write toolinfo.dat\n"
    "  toolinfo show           show toolinfo.dat\n"
    "  collect URL [--since DATE] [--pages N]\n"
    "                          collect item links of a feed search\n"
    "\n"
    "Options take the forms --opt VALUE and --opt=VALUE; -- ends them. Every error\n"
    "line starts with 'corvalle-cli:'.\n";

// Command names must match exactly. Each handler gets only the arguments after the name; an
// unknown name prints the full usage and exits 2.
int Dispatch(const corvalle::cli::Context& cx, const std::string& command, const corvalle::cli::Args& rest) {
    using namespace corvalle::cli;
    if (command == "send") return RunSend(cx, rest);
    if (command == "ping") return RunPing(cx, rest);
    if (command == "log") return RunLog(cx, rest);
    if (command == "blogs") return RunBlogs(cx, rest);
    if (command == "servers") return RunServers(cx, rest);
    if (command == "toolinfo") return RunToolInfo(cx, rest);
    if (command == "collect") return RunCollect(cx, rest);
    if (command == "feed") return RunFeed(cx, rest);
    if (command == "config") return RunConfig(cx, rest);
    if (command == "accounts") return RunAccounts(cx, rest);
    std::cerr << kUsage;
    return cx.Fail(2, "unknown command '" + command + "'");
}

int Run(int argc, char** argv) {
    using namespace corvalle::cli;
    // Only --help and --version have long forms; -C exists only in the short-option string.
    static const option kGlobal[] = {
        {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0}};
    // getopt prints nothing itself; every error is reported below with the "corvalle-cli:" prefix.
    opterr = 0;
    std::optional<std::string> folder;
    // "+": the first argument that is not an option is the command.
    for (int c; (c = getopt_long(argc, argv, "+:hC:", kGlobal, nullptr)) != -1;) {
        // The leading ':' in the option string makes a missing value return ':' rather than '?'.
        // Only -C takes a value, so ':' always means -C.
        switch (c) {
            case 'h': std::cout << kUsage; return 0;
            case 'V': std::cout << "corvalle-cli " << CORVALLE_VERSION << '\n'; return 0;
            case 'C': folder = optarg; break;
            case ':': return FailWithoutFolder(2, "-C needs a folder");
            default:
                std::cerr << kUsage;
                // The text quoted is the argument just before optind.
                return FailWithoutFolder(2, std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    // With no command left, only the usage is printed, with no error line, and the exit status is
    // 2.
    if (optind >= argc) {
        std::cerr << kUsage;
        return 2;
    }
    // -C DIR; else the current folder when it holds the blog file; else the per-user
    // folder, where the window works too.
    std::error_code ec;
    // ChooseCliFolder gets -C's value (if any), the current path from the non-throwing overload,
    // getenv for the per-user location, and the starter servers for a newly made folder.
    const corvalle::WorkFolder work =
        corvalle::ChooseCliFolder(folder, std::filesystem::current_path(ec), &std::getenv, kStarterServers);
    // These errors name the folder that could not be used, never the current one.
    const std::string named = corvalle::ShownSafely(work.folder.string());
    // A folder that cannot be used exits 2 without a Context, since there is no folder to name in
    // the usual way.
    if (work.problem) {
        const bool missing = work.problem->kind == corvalle::FolderProblem::Kind::Missing;
        std::cerr << "corvalle-cli: "
                  << (missing ? "no such folder: " + named
                              : "cannot make the folder " + named + ": " + work.problem->detail)
                  << '\n';
        return 2;
    }
    // Every file is named through the folder: the process stays where it was started.
    const Context cx{corvalle::Folder(work.folder)};
    // argv[optind] is the first non-option argument, because "+" stopped the scan there.
    const std::string command = argv[optind];
    Args rest(argv + optind + 1, argv + argc);
    // Any std::exception thrown by a command becomes exit 2, with its what() text and the folder
    // named.
    try {
        return Dispatch(cx, command, rest);
    } catch (const std::exception& e) {
        return cx.Fail(2, e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    int status = Run(argc, argv);
    // Output that could not be written (a full disk, a closed pipe) is a failure.
    std::cout.flush();
    // The checks run in order and stop at the first failure. fclose is included because some write
    // errors only show up on close. A failure here replaces the command's status with 1, even
    // after a success.
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0) {
        corvalle::cli::FailWithoutFolder(1, std::string("cannot write to standard output: ") + std::strerror(errno));
        return 1;
    }
    return status;
}
