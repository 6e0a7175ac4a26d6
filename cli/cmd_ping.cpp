#include "commands.h"

#include "blog_list.h"
#include "codepage.h"
#include "ping_request.h"
#include "ping_verdict.h"
#include "server_list.h"
#include "title_encoding.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

namespace corvalle::cli {

namespace {
constexpr const char* kHelp =
    "Usage: corvalle-cli ping [--wait SECONDS] [--json]\n"
    "\n"
    "Pings every blog of rssdata.dat to every server of ping.txt (current folder), in\n"
    "order, with the same requests as the window, waiting SECONDS between blogs\n"
    "(default 1). One line per exchange, as it happens:\n"
    "  STATUS<TAB>SERVER<TAB>SITE URL<TAB>DETAIL\n"
    "STATUS is 'ok' (the server answered flerror false), 'fault' (an XML-RPC fault,\n"
    "flerror true, an HTTP error status or no XML-RPC answer) or 'error' (the exchange\n"
    "failed). --json prints one JSON object per line instead, with the fields status,\n"
    "server, site, title, http_status and detail.\n"
    "\n"
    "Exit status: 0 when every exchange was ok, 1 when any was not, 2 for bad arguments\n"
    "or when there is no blog or no server.\n";

// Keeps a tab-separated line one line with four fields.
std::string Flat(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

std::string Json(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

struct Line {
    const char* status;
    std::string server, site, title, detail;
    long httpStatus;
};

void Print(const Line& line, bool json) {
    if (json) {
        std::cout << "{\"status\":" << Json(line.status) << ",\"server\":" << Json(line.server)
                  << ",\"site\":" << Json(line.site) << ",\"title\":" << Json(line.title)
                  << ",\"http_status\":" << line.httpStatus << ",\"detail\":" << Json(line.detail) << "}\n";
    } else {
        std::cout << line.status << '\t' << Flat(line.server) << '\t' << Flat(line.site) << '\t' << Flat(line.detail)
                  << '\n';
    }
    std::cout.flush();
}
}  // namespace

int RunPing(const Args& args) {
    if (WantsHelp(args)) {
        std::cout << kHelp;
        return 0;
    }
    double waitSeconds = 1;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--wait") {
            std::string value;
            if (!TakeValue(args, i, value)) return Fail(2, "ping: --wait needs a value");
            try {
                std::size_t used = 0;
                waitSeconds = std::stod(value, &used);
                if (used != value.size() || !(waitSeconds >= 0 && waitSeconds <= 86400)) throw std::invalid_argument(value);
            } catch (const std::exception&) {
                return Fail(2, "ping: --wait takes a number of seconds from 0 to 86400");
            }
        } else {
            return Fail(2, "ping: unknown argument '" + args[i] + "'");
        }
    }

    BlogList blogs;
    if (auto error = blogs.Load()) return Fail(2, "ping: " + *error);
    std::vector<std::string> servers;
    if (auto error = LoadPingServers(servers)) return Fail(2, "ping: " + *error);
    if (blogs.empty()) return Fail(2, "ping: no blogs in rssdata.dat");
    if (servers.empty()) return Fail(2, "ping: no ping servers in ping.txt");

    std::vector<std::string> serversUtf8;
    for (const std::string& server : servers) serversUtf8.push_back(Cp932ToUtf8(server));
    bool allOk = true;
    for (std::size_t b = 0; b < blogs.size(); ++b) {
        if (b > 0 && waitSeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(waitSeconds));
        const std::string site = blogs.Url(b);
        const std::string title = blogs.Title(b);
        const std::string encoded = EncodeTitle(title);
        const std::string siteUtf8 = Cp932ToUtf8(site), titleUtf8 = Cp932ToUtf8(title);
        for (std::size_t s = 0; s < servers.size(); ++s) {
            std::string result;
            HttpOutcome outcome = SendPingWithOutcome(servers[s], site, encoded, result);
            Line line{"error", serversUtf8[s], siteUtf8, titleUtf8, outcome.message, outcome.status};
            if (outcome) {
                PingVerdict verdict = JudgePingResponse(outcome.status, result);
                line.status = verdict.accepted ? "ok" : "fault";
                line.detail = verdict.detail;
            }
            allOk = allOk && outcome.completed() && line.status[0] == 'o';
            Print(line, json);
        }
    }
    return allOk ? 0 : 1;
}

}  // namespace corvalle::cli
