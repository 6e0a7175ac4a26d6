#include "commands.h"

#include "blog_list.h"
#include "blog_sender.h"
#include "codepage.h"
#include "folder_run.h"
#include "send_and_record.h"
#include "ping_result.h"
#include "run_log.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <utility>
#include <cstdio>
#include <iostream>
#include <thread>

namespace corvalle::cli {

namespace {
constexpr const char* kHelp =
    "Usage: corvalle-cli ping [--blog N|URL]... [--wait SECONDS] [--timeout SECONDS] [--jobs N] [-q] [--json]\n"
    "\n"
    "Pings every blog of rssdata.dat to every server of ping.txt (current folder), with\n"
    "the same requests as the window; with --blog (repeatable) only the blogs named,\n"
    "by their index as 'blogs' prints it or by their site URL. Each blog goes to all servers at once, at most N\n"
    "exchanges at a time (--jobs, default 16); the next blog follows when every server\n"
    "has answered or timed out, after SECONDS more (--wait, default 1). Every exchange\n"
    "opens a connection of its own and ends within --timeout seconds (1-30, default 30;\n"
    "connecting takes at most 10). Each server sees the blogs in list order.\n"
    "\n"
    "The lines of one blog are printed together, in server order, once all of its\n"
    "exchanges have ended:\n"
    "  STATUS<TAB>SERVER<TAB>SITE URL<TAB>DETAIL<TAB>KIND\n"
    "STATUS is 'ok' (the server answered flerror false), 'fault' (an XML-RPC fault,\n"
    "flerror true, an HTTP error status or no XML-RPC answer) or 'error' (the exchange\n"
    "failed); KIND says what settled it ('ping', 'extendedPing', 'websub', 'indexnow',\n"
    "'feed'). --json prints one JSON object per line instead, with the fields kind,\n"
    "status, server, site, title, http_status and detail. -q/--quiet prints only the lines that\n"
    "are not ok. A summary goes to stderr at the end; on a terminal a progress line\n"
    "is shown meanwhile. Every exchange is also appended to the run log pinglog.jsonl.\n"
    "\n"
    "Only one ping run works in a folder at a time; blogs may still be added meanwhile.\n"
    "\n"
    "Exit status: 0 when every exchange was ok, 1 when any was not or a file could not\n"
    "be read, 2 for bad arguments, when there is no blog or no server, or when another\n"
    "run is in progress in the folder.\n";

struct Counts {
    int ok = 0, fault = 0, error = 0;
    void Add(PingStatus s) { ++(s == PingStatus::Ok ? ok : s == PingStatus::Fault ? fault : error); }
    int total() const { return ok + fault + error; }
};


class Progress {
public:
    explicit Progress(bool shown) : shown_(shown) {}
    void Show(std::size_t blog, std::size_t blogs, const Counts& c) {
        if (!shown_) return;
        std::fprintf(stderr, "\rblog %zu/%zu · %d ok · %d fault · %d error\x1b[K", blog, blogs, c.ok, c.fault, c.error);
        std::fflush(stderr);
    }
    void Clear() {
        if (shown_) std::fputs("\r\x1b[K", stderr);
    }

private:
    bool shown_;
};

// The blogs a run announces, in list order: every blog, or those `named` by index or by
// site URL (UTF-8). Names no blog answers to are an error.
std::optional<std::string> ChooseBlogs(const BlogList& blogs, const std::vector<std::string>& named,
                                       std::vector<std::size_t>& chosen) {
    std::vector<bool> taken(blogs.size(), named.empty());
    for (const std::string& name : named) {
        bool found = false;
        if (auto index = ParseNumber<std::size_t>(name, 0, blogs.size() - 1)) {
            taken[*index] = found = true;
        } else {
            for (std::size_t i = 0; i < blogs.size(); ++i)
                if (!name.empty() && Cp932ToUtf8(blogs.Url(i)) == name) taken[i] = found = true;
        }
        if (!found) return "--blog '" + name + "' names no blog of rssdata.dat";
    }
    for (std::size_t i = 0; i < blogs.size(); ++i)
        if (taken[i]) chosen.push_back(i);
    return std::nullopt;
}
}  // namespace

int RunPing(const Args& args) {
    int status = 0;
    auto parsed = ParseOrFail(
        "ping", args,
        {{"blog", 0, true}, {"wait", 0, true}, {"timeout", 0, true}, {"jobs", 0, true}, {"json"}, {"quiet", 'q'}}, kHelp,
        status);
    if (!parsed) return status;
    if (!parsed->positional.empty()) return Fail(2, "ping: unexpected argument '" + parsed->positional[0] + "'");
    auto wait = ParseNumber<double>(parsed->Value("wait").value_or("1"), 0, 86400);
    if (!wait) return Fail(2, "ping: --wait takes a number of seconds from 0 to 86400");
    auto timeout = ParseNumber<long>(parsed->Value("timeout").value_or("30"), 1, 30);
    if (!timeout) return Fail(2, "ping: --timeout takes a whole number of seconds from 1 to 30");
    auto jobs = ParseNumber<int>(parsed->Value("jobs").value_or(std::to_string(kDefaultJobs)), 1, 256);
    if (!jobs) return Fail(2, "ping: --jobs takes a whole number from 1 to 256");
    const bool json = parsed->Has("json"), quiet = parsed->Has("quiet");

    auto begun = FolderRun::Begin("cli");
    if (auto* refusal = std::get_if<RunRefusal>(&begun)) {
        switch (refusal->reason) {
            case RunRefusal::Reason::Busy: return Fail(2, "another ping run is in progress in this folder");
            case RunRefusal::Reason::NoLock: return Fail(2, "ping: " + refusal->message);
            case RunRefusal::Reason::ServerFile: return Fail(1, "ping: " + refusal->message);
        }
    }
    const FolderRun& run = *std::get<std::unique_ptr<FolderRun>>(begun);
    BlogList blogs;
    if (auto error = blogs.Load()) return Fail(1, "ping: " + *error);
    if (blogs.empty()) return Fail(2, "ping: no blogs in rssdata.dat");
    std::vector<std::size_t> chosen;
    if (auto error = ChooseBlogs(blogs, parsed->Values("blog"), chosen)) return Fail(2, "ping: " + *error);
    const PingServers& servers = *run.servers();
    if (servers.empty()) return Fail(2, "ping: no ping servers in ping.txt");

    SendOptions options;
    options.limits.totalTimeoutSeconds = *timeout;
    options.limits.connectTimeoutSeconds = std::min(options.limits.connectTimeoutSeconds, *timeout);
    RunLogWriter& log = *run.log();
    if (log.error()) Fail(0, "warning: " + *log.error() + "; pinging goes on without it");
    Progress progress(!quiet && ::isatty(STDERR_FILENO));
    BlogSender sender(*jobs);
    RunMemory memory;
    Counts counts;
    bool announceWarned = false;
    const auto start = std::chrono::steady_clock::now();

    for (std::size_t n = 0; n < chosen.size(); ++n) {
        const std::size_t b = chosen[n];
        if (n > 0 && *wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(*wait));
        progress.Show(n + 1, chosen.size(), counts);
        Counts during = counts;
        const BlogReport report =
            SendAndRecord(sender, servers, blogs.Url(b), blogs.Title(b), options, &log, &memory, std::time(nullptr),
                          [&](std::size_t, const PingResult& result) {
                              during.Add(result.status);
                              progress.Show(n + 1, chosen.size(), during);
                          });
        progress.Clear();
        for (const PingResult& r : report.results) {
            counts.Add(r.status);
            if (!quiet || r.status != PingStatus::Ok) PrintResult(r, json);
        }
        if (!quiet)
            for (const std::string& note : report.notes) PrintSkip(Cp932ToUtf8(blogs.Url(b)), note, json);
        std::cout.flush();
        if (report.announceProblem && !std::exchange(announceWarned, true))
            Fail(0, "warning: " + *report.announceProblem + "; blogs are announced without what it holds");
        progress.Show(n + 1, chosen.size(), counts);
    }
    progress.Clear();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%d targets: %d ok, %d fault, %d error in %.1f s\n", counts.total(), counts.ok, counts.fault,
                 counts.error, seconds);
    return counts.ok == counts.total() ? 0 : 1;
}

}  // namespace corvalle::cli
