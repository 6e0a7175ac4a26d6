/*
 * Manages the ping server list. With no subcommand it prints the servers of ping.txt, masked by
 * MaskedUrl. With --health it adds the hubs, the IndexNow endpoint and the accounts taken from
 * announce.json, and matches every target against the run log to print one health line each. The
 * add subcommand turns URLs or a ranking-site preset into lines and refuses the whole call if any
 * line is bad. It then appends them through AddPingServers, whose callback checks them again
 * against the servers already listed, so duplicates are only noted.
 */
#include "commands.h"

#include "announce_file.h"
#include "codepage.h"
#include "indexnow_key.h"
#include "log_key.h"
#include "private_url.h"
#include "ranking_sites.h"
#include "run_log.h"
#include "server_health.h"
#include "server_list.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <variant>

namespace corvalle::cli {

namespace {
constexpr const char* kHelp =
    "Usage: corvalle-cli servers [--health]\n"
    "       corvalle-cli servers add URL...\n"
    "       corvalle-cli servers add --preset blogmura|with2|fc2 [--id ID] [--key KEY]\n"
    "\n"
    "Lists the ping servers of ping.txt in the current folder, one per line in UTF-8,\n"
    "as the window loads them. A URL's private part (a ranking site's path, user-info,\n"
    "query, fragment) is shown as '\u2026', here and in every other output.\n"
    "\n"
    "--health adds what the run log pinglog.jsonl knows of each, and lists after them\n"
    "the WebSub hubs the blogs' feeds name, the IndexNow endpoint (when a blog has a\n"
    "key) and the Mastodon and Bluesky accounts blogs post to, from announce.json:\n"
    "  SERVER<TAB>LAST OK<TAB>RUNS NOT OK<TAB>LAST DETAIL<TAB>MARK<TAB>KIND\n"
    "LAST OK is the time of its last 'ok' ('never' when there is none), RUNS NOT OK how\n"
    "many runs in a row, up to the latest, it has not been ok in, MARK is 'dead?' when\n"
    "that is 3 or more, and KIND is 'ping', 'websub', 'indexnow', 'mastodon' or\n"
    "'bluesky'.\n"
    "\n"
    "add appends servers to ping.txt, as the window's server dialog saves it: under the\n"
    "file's lock, through a temporary file renamed over it, its mode kept, in Shift_JIS\n"
    "with CR LF line ends; the servers already listed stay in their places. Each URL\n"
    "must be http:// or https:// with a host, without blanks or control characters, and\n"
    "fit in 1023 bytes of Shift_JIS. --preset adds a blog ranking site's ping address,\n"
    "built from your member ID (and KEY) as the site gives them:\n"
    "  blogmura  https://ping.blogmura.com/xmlrpc/ID/      (--id)\n"
    "  with2     https://blog.with2.net/ping.php/ID/KEY    (--id and --key)\n"
    "  fc2       https://ping.fc2.com/                     (neither)\n"
    "ID and KEY may hold letters, digits and - . _ ~ only. A server already listed is\n"
    "not added twice (a note on stderr says so). Refused input exits 2 and leaves\n"
    "ping.txt untouched; a ping.txt that cannot be read or written exits 1.\n";

// The hubs of every blog and the IndexNow endpoint when a blog has a key, in that order.
std::vector<std::pair<std::string, std::string>> OtherTargets(const Context& cx) {
    // Returns (address, kind) pairs. An unreadable announce.json yields none, so --health then
    // shows only the servers of ping.txt.
    std::vector<std::pair<std::string, std::string>> targets;
    auto loaded = AnnounceFile::Read(cx.folder().announce());
    if (!loaded) return targets;  // nothing known besides ping.txt
    const AnnounceFile& announce = *loaded;
    bool anyKey = false;
    for (const std::string& site : announce.Sites()) {
        const AnnounceBlog blog = announce.Blog(site);
        // A key counts even for a blog whose FeedSource is None, because the key test comes before
        // that skip.
        anyKey = anyKey || IsIndexNowKey(blog.indexNowKey);
        if (blog.feedSource == FeedSource::None) continue;
        // A hub named by several blogs is listed once, at the place where it first appears.
        for (const std::string& hub : blog.hubs)
            if (std::find(targets.begin(), targets.end(), std::pair<std::string, std::string>{hub, "websub"}) == targets.end())
                targets.emplace_back(hub, "websub");
    }
    // Only one IndexNow line is added, for the endpoint setting, however many blogs have keys.
    if (anyKey) targets.emplace_back(announce.Settings().indexNowEndpoint, "indexnow");
    // The accounts blogs post to: their lines name the account.
    for (const SocialAccount& account : announce.Accounts()) {
        bool attached = false;
        // An account is listed only when at least one blog posts to it. It is listed under its
        // name rather than a URL, with the kind text from AccountKindName.
        for (const std::string& site : announce.Sites()) {
            const AnnounceBlog blog = announce.Blog(site);
            attached = attached || std::find(blog.postTo.begin(), blog.postTo.end(), account.name) != blog.postTo.end();
        }
        if (attached) targets.emplace_back(account.name, std::string(AccountKindName(account.kind)));
    }
    return targets;
}

// NotHttpUrl breaks out of the switch and shares the final return, which also covers any value
// outside the listed cases.
const char* LineRefusal(ServerLineError error) {
    switch (error) {
        case ServerLineError::NotCp932: return "holds a character Shift_JIS cannot represent";
        case ServerLineError::TooLong: return "is longer than 1023 bytes in Shift_JIS";
        case ServerLineError::Listed: return "is given twice";
        case ServerLineError::NotHttpUrl: break;
    }
    return "is not an http:// or https:// URL with a host (without blanks or control characters)";
}

std::string PartName(RankingPart part) { return part == RankingPart::Id ? "--id" : "--key"; }

// The preset's URL, or the reason it cannot be built (exit 2).
std::variant<std::string, std::string> PresetUrl(const ParsedArgs& parsed) {
    // Both alternatives are std::string, so they are built and read by index: 0 holds the URL and
    // 1 holds the refusal text.
    const std::string preset = *parsed.Value("preset");
    const std::optional<RankingSite> site = RankingSiteByPreset(preset);
    if (!site) return std::variant<std::string, std::string>(std::in_place_index<1>, "unknown preset '" + preset + "' (blogmura, with2 or fc2)");
    // An absent --id or --key is passed as an empty string, which leaves BuildRankingUrl to tell
    // Missing from NotTaken.
    const RankingUrl built = BuildRankingUrl(*site, parsed.Value("id").value_or(""), parsed.Value("key").value_or(""));
    if (!built.refusal) return std::variant<std::string, std::string>(std::in_place_index<0>, built.url);
    const std::string part = PartName(built.refusal->part);
    std::string why;
    switch (built.refusal->error) {
        case RankingPartError::Missing: why = "--preset " + preset + " needs " + part; break;
        case RankingPartError::NotTaken: why = "--preset " + preset + " takes no " + part; break;
        case RankingPartError::NotUrlSafe:
            why = part + " may hold only letters, digits and - . _ ~ (and not dots alone)";
            break;
    }
    return std::variant<std::string, std::string>(std::in_place_index<1>, why);
}

int Add(const Context& cx, const Args& args) {
    int status = 0;
    // Add gets only the arguments after 'add' and parses its own options, so 'servers' options
    // such as --health are unknown here.
    auto parsed = ParseOrFail(cx, "servers add", args, {{"preset", 0, true}, {"id", 0, true}, {"key", 0, true}}, kHelp, status);
    if (!parsed) return status;
    std::vector<std::string> typed = parsed->positional;
    // --preset and typed URLs exclude each other, and --id or --key without --preset is refused,
    // so a preset contributes exactly one URL.
    if (parsed->Has("preset")) {
        if (!typed.empty()) return cx.Fail(2, "servers add: give URLs or --preset, not both");
        auto url = PresetUrl(*parsed);
        if (auto* why = std::get_if<1>(&url)) return cx.Fail(2, "servers add: " + *why);
        typed.push_back(std::get<0>(url));
    } else if (parsed->Has("id") || parsed->Has("key")) {
        return cx.Fail(2, "servers add: --id and --key go with --preset");
    }
    if (typed.empty()) return cx.Fail(2, "servers add: give one or more URLs, or --preset");
    // Every argument is checked before the file is touched: refused input writes nothing.
    if (const ServerAdditions checked = CheckServerLines(typed, {}); !checked.refused.empty()) {
        const RefusedServerLine& first = checked.refused.front();
        return cx.Fail(2, "servers add: '" + RefusedLineShown(first.typed) + "' " + LineRefusal(first.error));
    }
    ServerAdditions result;
    // The callback receives the lines already in ping.txt, so a server already listed there comes
    // back in result.refused and is reported below as a note, not as an error.
    if (auto added = AddPingServers(cx.folder().servers(),
                                    [&](const std::vector<std::string>& listed) { return CheckServerLines(typed, listed); },
                                    result);
        !added)
        return cx.Fail(1, "servers add: " + FileFailureText(added.error()));
    // The notes use status 0, so a duplicate never changes the exit status.
    for (const RefusedServerLine& r : result.refused) cx.Fail(0, "servers add: already in ping.txt: " + MaskedUrl(r.typed));
    return 0;
}

}  // namespace

int RunServers(const Context& cx, const Args& args) {
    // 'add' is recognised only as the first argument. Anything else goes through the normal
    // parser, where a stray positional is refused.
    if (!args.empty() && args.front() == "add") return Add(cx, Args(args.begin() + 1, args.end()));
    int status = 0;
    auto parsed = ParseOrFail(cx, "servers", args, {{"health"}}, kHelp, status);
    if (!parsed) return status;
    if (!parsed->positional.empty())
        return cx.Fail(2, "servers: unknown argument '" + parsed->positional.front() + "' (did you mean 'servers add'?)");
    std::vector<std::string> servers;
    if (auto loaded = LoadPingServers(servers, cx.folder().servers()); !loaded)
        return cx.Fail(1, "servers: " + FileFailureText(loaded.error()));
    std::vector<RunLogEntry> entries;
    std::optional<RunLogKey> key;
    if (parsed->Has("health")) {
        // With --health every run in the log is read, because RUNS NOT OK counts back through
        // consecutive runs from the latest.
        auto read = ReadLastRuns(std::numeric_limits<int>::max(), cx.folder().runLog());
        if (!read) return cx.Fail(1, "servers: " + FileFailureText(read.error()));
        entries = std::move(*read);
        // Without the key, lines are matched by the URLs they hold: a masked one counts for no server.
        if (auto loaded = LoadRunLogKey(cx.folder().runLogKey(), KeyUse::Read); loaded)
            key = std::move(*loaded);
        else
            cx.Fail(0, "warning: servers: " + FileFailureText(loaded.error()) +
                           "; servers with a private part in their URL show no health");
    }
    std::vector<std::string> names, kinds;
    for (const std::string& s : servers) {
        // Lines of ping.txt are Shift_JIS and are converted to UTF-8 once here. names and kinds
        // stay index-aligned so health[i] matches them.
        names.push_back(Cp932ToUtf8(s));
        kinds.emplace_back("ping");
    }
    if (!parsed->Has("health")) {
        for (const std::string& name : names) std::cout << ShownSafely(MaskedUrl(name)) << '\n';
        return 0;
    }
    // Other targets are appended after the ping servers, keeping names and kinds parallel.
    for (auto& [address, kind] : OtherTargets(cx)) {
        names.push_back(address);
        kinds.push_back(kind);
    }
    const std::vector<ServerHealth> health = HealthOfServers(names, entries, key ? &*key : nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const ServerHealth& h = health[i];
        // Account names are not URLs, so they are printed unmasked. Every URL is masked, and the
        // last detail is masked through MaskedResult.
        const bool account = kinds[i] == "mastodon" || kinds[i] == "bluesky";
        std::cout << ShownSafely(account ? names[i] : MaskedUrl(names[i])) << '\t' << h.lastOk.value_or("never") << '\t' << h.runsNotOk << '\t'
                  << ShownSafely(MaskedResult(h.last).detail) << '\t' << (h.dead() ? "dead?" : "") << '\t' << kinds[i] << '\n';
    }
    return 0;
}

}  // namespace corvalle::cli
