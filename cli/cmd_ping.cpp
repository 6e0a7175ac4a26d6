/*
 * Runs the ping command. It range-checks the options, takes the folder's run through
 * FolderRun::Begin, loads the blog list and picks the blogs, then fills a PingContext that
 * RunChangedPing or RunPlainPing works from. RunPlainPing announces the chosen blogs one after
 * another through BlogSender and SendAndRecord. It prints each blog's results together, keeps a
 * RunTally and a progress line on stderr, and collects announce.json records that are written once
 * at the end. Report counts and prints each result, WarnFileProblem marks file problems, and
 * Finish turns both into the exit status.
 */
#include "commands.h"
#include "ping_command.h"

#include "blog_list.h"
#include "blog_sender.h"
#include "codepage.h"
#include "folder_run.h"
#include "news_run.h"
#include "announce_records.h"
#include "announce_settings.h"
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
    "Usage: corvalle-cli ping [--changed [--dry-run] [--min-interval M]] [--blog N|URL]...\n"
    "                         [--wait SECONDS] [--timeout SECONDS] [--jobs N] [-q] [--json]\n"
    "\n"
    "Announces every blog of rssdata.dat, with the same requests as the window: to every\n"
    "server of ping.txt (weblogUpdates.extendedPing with the feed when the blog has one,\n"
    "the classic weblogUpdates.ping after a refusal or for a blog without one), to the\n"
    "WebSub hubs its feed names, and to IndexNow when it has a key. --blog (repeatable)\n"
    "names the blogs to announce, by index as 'blogs' prints it or by site URL.\n"
    "\n"
    "Each blog goes to all its targets at once, at most N exchanges at a time (--jobs,\n"
    "default 16); the next blog follows SECONDS later (--wait, default 1). Every exchange\n"
    "opens a connection of its own and ends within --timeout seconds (1-30, default 30;\n"
    "connecting takes at most 10): pings and the classic ping after a refusal, feed reads,\n"
    "looks at site pages for a feed, hubs, IndexNow and its key file alike. Each server\n"
    "sees the blogs in list order. A run sends each site URL once, for the first blog with\n"
    "it (the others print a 'skip' line naming it), never sends a blog without a site URL,\n"
    "and writes announce.json once, at its end.\n"
    "\n"
    "--changed announces only what is new, for timers: every blog's feed is read at once\n"
    "(conditionally), and a blog goes out only to the targets that have not yet taken one\n"
    "of its entries; entries dated in the future wait for their time, and a target that\n"
    "took the blog less than M minutes ago waits (--min-interval, default ping.min-interval\n"
    "of announce.json, 15). Blogs with nothing to announce print\n"
    "  skip<TAB>-<TAB>SITE URL<TAB>no new entry since DATE\n"
    "and are not logged. A blog without a readable feed is not announced; an unreadable\n"
    "feed is that blog's failure. --dry-run reads the feeds and prints what would go to\n"
    "which target and why ('would' lines), and sends and writes nothing (no file of the\n"
    "folder is made or changed, the run log included).\n"
    "\n"
    "The lines of one blog are printed together once all of its targets have answered:\n"
    "  STATUS<TAB>SERVER<TAB>SITE URL<TAB>DETAIL<TAB>KIND\n"
    "STATUS is 'ok', 'fault' (an XML-RPC fault, flerror true, an HTTP error status or no\n"
    "XML-RPC answer) or 'error' (the exchange failed); KIND says what settled it: 'ping',\n"
    "'extendedPing', 'websub', 'indexnow' or 'feed'. --json prints one JSON object per\n"
    "line instead (kind, status, server, site, title, http_status, detail, and on a line\n"
    "that is not ok the failure's stable code with its parameters: match 'code', not the\n"
    "words of 'detail'; README.md lists the codes). A summary\n"
    "goes to stderr at the end; on a terminal a progress line is shown meanwhile.\n"
    "-q/--quiet prints only what is not ok: nothing at all when every target was ok or\n"
    "skipped, except, under --changed, a warning for a blog whose feed is still not\n"
    "found each time it is looked for again (once a day). Text that came from another\n"
    "machine is printed with control characters as \\xNN and bytes that are not UTF-8\n"
    "as U+FFFD. Every target's line is also appended, exactly, to the run log\n"
    "pinglog.jsonl. Only one ping run works in a folder at a time.\n"
    "\n"
    "Exit status:\n"
    "  0   every target was ok or skipped (also an empty blog list under --changed)\n"
    "  1   a failure that will not pass by itself, or a file problem: announce.json or\n"
    "      the run log could not be read or written, or the folder could not be locked\n"
    "      (everything that could be sent was sent)\n"
    "  2   bad usage, no blog or no server (without --changed), or another run in the folder\n"
    "  75  every failure may pass by itself (no connection, a failed name lookup, a\n"
    "      time-out, an HTTP 5xx or 429): trying again later makes sense\n";

// The blogs a run announces, in list order: every blog, or those `named` by index or by
// site URL (UTF-8). Names no blog answers to are an error.
std::optional<std::string> ChooseBlogs(const BlogList& blogs, const std::vector<std::string>& named,
                                       std::vector<std::size_t>& chosen) {
    // Every flag starts true when no blog is named and false otherwise, so an empty `named`
    // chooses every blog without any lookup.
    std::vector<bool> taken(blogs.size(), named.empty());
    for (const std::string& name : named) {
        bool found = false;
        // A name is tried as an index first, and only text that is not an in-range number is
        // compared with site URLs. With three blogs, '2' picks the third blog, while '5' falls
        // through to URL matching and is refused unless a site URL is literally '5'.
        if (auto index = ParseNumber<std::size_t>(name, 0, blogs.size() - 1)) {
            taken[*index] = found = true;
        } else {
            for (std::size_t i = 0; i < blogs.size(); ++i)
                if (!name.empty() && Cp932ToUtf8(blogs.Url(i)) == name) taken[i] = found = true;
        }
        if (!found) return "--blog '" + name + "' names no blog of rssdata.dat";
    }
    // Collecting from the flags keeps list order and drops duplicates, whatever order the names
    // were given in.
    for (std::size_t i = 0; i < blogs.size(); ++i)
        if (taken[i]) chosen.push_back(i);
    return std::nullopt;
}
}  // namespace

int RunPing(const Context& cx, const Args& args) {
    int status = 0;
    auto parsed = ParseOrFail(cx, "ping", args,
                              {{"blog", 0, true},
                               {"wait", 0, true},
                               {"timeout", 0, true},
                               {"jobs", 0, true},
                               {"json"},
                               {"quiet", 'q'},
                               {"changed"},
                               {"dry-run"},
                               {"min-interval", 0, true}},
                              kHelp, status);
    if (!parsed) return status;
    if (!parsed->positional.empty()) return cx.Fail(2, "ping: unexpected argument '" + parsed->positional[0] + "'");
    // Defaults go through the same parsers as typed values, so each option has one range check:
    // --wait 0 to 86400 seconds with fractions allowed, --timeout 1 to 30, --jobs 1 to 256.
    auto wait = ParseNumber<double>(parsed->Value("wait").value_or("1"), 0, 86400);
    if (!wait) return cx.Fail(2, "ping: --wait takes a number of seconds from 0 to 86400");
    auto timeout = ParseNumber<long>(parsed->Value("timeout").value_or("30"), 1, 30);
    if (!timeout) return cx.Fail(2, "ping: --timeout takes a whole number of seconds from 1 to 30");
    auto jobs = ParseNumber<int>(parsed->Value("jobs").value_or(std::to_string(kDefaultJobs)), 1, 256);
    if (!jobs) return cx.Fail(2, "ping: --jobs takes a whole number from 1 to 256");
    const bool json = parsed->Has("json"), quiet = parsed->Has("quiet"), changed = parsed->Has("changed");
    // This is checked before FolderRun::Begin, so a usage error exits 2 without starting a run.
    if (!changed && (parsed->Has("dry-run") || parsed->Has("min-interval")))
        return cx.Fail(2, "ping: --dry-run and --min-interval go with --changed");

    const bool dryRun = parsed->Has("dry-run");
    // A timer's run still sends when the folder cannot be locked: it says so and exits 1.
    auto begun = FolderRun::Begin(cx.folder(), "cli", {dryRun, true});
    if (auto* refusal = std::get_if<RunRefusal>(&begun)) {
        // Busy and NoLock exit 2 and ServerFile exits 1. Any other outcome holds the FolderRun,
        // which `begun` keeps alive until RunPing returns.
        switch (refusal->reason) {
            case RunRefusal::Reason::Busy: return cx.Fail(2, "another ping run is in progress in this folder");
            case RunRefusal::Reason::NoLock: return cx.Fail(2, "ping: " + refusal->message);
            case RunRefusal::Reason::ServerFile: return cx.Fail(1, "ping: " + refusal->message);
        }
    }
    const FolderRun& run = *std::get<std::unique_ptr<FolderRun>>(begun);
    BlogList blogs;
    if (auto loaded = blogs.Load(cx.folder().blogs()); !loaded) return cx.Fail(1, "ping: " + FileFailureText(loaded.error()));
    if (blogs.empty()) {
        // A timer set up before the first blog is added neither fails nor mails every time.
        if (changed) {
            // Fail with status 0 is used only for its message here. The run still returns 0, and
            // under -q even the message is dropped.
            if (!quiet) cx.Fail(0, "ping: no blogs in rssdata.dat; nothing to announce");
            return 0;
        }
        return cx.Fail(2, "ping: no blogs in rssdata.dat");
    }
    std::vector<std::size_t> chosen;
    // Blog names are checked only after the empty-list case has returned, so ChooseBlogs never
    // sees an empty list and blogs.size() - 1 cannot wrap.
    if (auto error = ChooseBlogs(blogs, parsed->Values("blog"), chosen)) return cx.Fail(2, "ping: " + *error);
    const PingServers& servers = *run.servers();
    // Only the plain run refuses an empty ping.txt; under --changed the run goes on with no ping
    // servers.
    if (servers.empty() && !changed) return cx.Fail(2, "ping: no ping servers in ping.txt");

    // `chosen` is moved into the context here. The option fields are overwritten with the parsed
    // values in the lines that follow.
    PingContext context{cx, blogs, std::move(chosen), servers, run.log().get(), {}, kDefaultJobs, 1, false, false, false, {}};
    context.options.timeLimit = RunTimeLimit{*timeout};
    context.jobs = *jobs;
    context.waitSeconds = *wait;
    context.json = json;
    context.quiet = quiet;
    context.dryRun = dryRun;
    if (auto minutes = parsed->Value("min-interval")) {
        // --min-interval overrides the setting only when it is given. A failed parse leaves an
        // empty optional, which is refused at once with exit 2.
        context.minIntervalMinutes = ParseNumber<int>(*minutes, 0, kMaxMinIntervalMinutes);
        if (!context.minIntervalMinutes) return cx.Fail(2, "ping: --min-interval takes a whole number of minutes from 0 to 1440");
    }
    // Both warnings set fileProblemAtStart, which Finish turns into exit 1 even when every target
    // was ok.
    if (auto problem = run.lockProblem())
        WarnFileProblem(cx, *problem + "; the run goes on, but another one could run at the same time",
                        context.fileProblemAtStart);
    if (context.log && context.log->error())
        WarnFileProblem(cx, *context.log->error() + "; pinging goes on without it", context.fileProblemAtStart);
    return changed ? RunChangedPing(context) : RunPlainPing(context);
}

void Progress::Show(std::size_t blog, std::size_t blogs, const RunTally& t) {
    // Nothing is drawn when the progress line is off. Otherwise the carriage return and the
    // erase-to-end-of-line sequence redraw one line in place, e.g. "blog 3/10 · 5 ok · 0 fault · 1
    // error".
    if (!shown_) return;
    std::fprintf(stderr, "\rblog %zu/%zu · %d ok · %d fault · %d error\x1b[K", blog, blogs, t.ok, t.fault, t.error);
    std::fflush(stderr);
}

void Progress::Clear() {
    // Erasing the line first lets the results printed next start at column 0 on a clean line.
    if (shown_) std::fputs("\r\x1b[K", stderr);
}

void Report(const PingContext& context, const PingResult& result, RunTally& tally) {
    tally.Add(result);
    // Every result is counted in the tally, but under -q only the results that are not ok are
    // printed.
    if (!context.quiet || result.status != PingStatus::Ok) PrintResult(result, context.json);
}

void WarnFileProblem(const Context& cx, const std::string& message, bool& fileProblem) {
    // The warning ends nothing by itself. The flag it sets is what later makes Finish return 1.
    cx.Fail(0, "warning: " + message);
    fileProblem = true;
}

int Finish(const PingContext& context, const RunTally& tally, bool fileProblem,
           std::chrono::steady_clock::time_point start) {
    const Context& cx = context.cx;
    // fileProblem is a by-value copy, so merging in the start-time flag affects only this call.
    fileProblem = fileProblem || context.fileProblemAtStart;
    // A log that failed during the run (a full disk) is told now.
    if (context.log && context.log->error() && !context.fileProblemAtStart)
        WarnFileProblem(cx, *context.log->error() + "; the lines after it are not in the log", fileProblem);
    // Any file problem outranks the tally and gives exit 1 even if every target was ok; otherwise
    // RunTally::ExitStatus decides.
    const int status = fileProblem ? 1 : tally.ExitStatus();
    // The summary is skipped only under -q with exit status 0. Otherwise it reads e.g. "12
    // targets: 10 ok, 1 fault, 1 error in 3.4 s".
    if (!context.quiet || status != 0)
        std::fprintf(stderr, "%d targets: %d ok, %d fault, %d error in %.1f s\n", tally.total(), tally.ok, tally.fault,
                     tally.error, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return status;
}

int RunPlainPing(const PingContext& context) {
    const Context& cx = context.cx;
    // The progress line is drawn only when stderr is a terminal and -q is not given, so a
    // redirected stderr gets only warnings and the summary.
    Progress progress(!context.quiet && ::isatty(STDERR_FILENO));
    BlogSender sender(context.jobs);
    RunMemory memory;
    RunTally tally;
    bool fileProblem = false;
    const auto start = std::chrono::steady_clock::now();
    // Read once for the whole run; each blog's record is written under the file's lock.
    // When it cannot be read, every blog still gets its classic pings.
    const std::filesystem::path announcePath = cx.folder().announce();
    const LoadedAnnounce announce = LoadedAnnounce::Read(announcePath);
    std::optional<std::string> told;  // the last file problem warned of
    if (announce.problem) {
        WarnFileProblem(cx, *announce.problem + "; blogs are announced without what it holds", fileProblem);
        // Seeding told with the read problem means that a blog later reporting the same text is
        // not warned of again.
        told = announce.problem;
    }
    AnnounceRecords records;  // written once, at the end
    DistinctSites sites;
    bool sentOne = false;
    for (std::size_t n = 0; n < context.chosen.size(); ++n) {
        const std::size_t b = context.chosen[n];
        const std::string siteUtf8 = Cp932ToUtf8(context.blogs.Url(b));
        // DistinctSites lets each site URL go out once. A later blog with the same site gets a
        // skip line and causes no wait.
        if (auto skip = sites.Check(b, siteUtf8)) {
            if (!context.quiet) PrintSkip(siteUtf8, Describe(*skip), context.json);
            continue;
        }
        // The wait falls only between blogs that were actually sent, so the first blog and skipped
        // blogs cost no delay.
        if (sentOne && context.waitSeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(context.waitSeconds));
        sentOne = true;
        progress.Show(n + 1, context.chosen.size(), tally);
        // `during` is a copy, so the progress line can count answers as they arrive while `tally`
        // is updated only as the finished report is printed.
        RunTally during = tally;
        // The site and title go in as stored in the list, while the UTF-8 siteUtf8 is used only
        // for skip lines and duplicate checks.
        const BlogReport report = SendAndRecord(sender, context.servers, context.blogs.Url(b), context.blogs.Title(b),
                                                context.options, context.log, &memory, std::time(nullptr),
                                                RecordTo(announcePath, records),
                                                [&](std::size_t, const PingResult& result) {
                                                    during.Add(result);
                                                    progress.Show(n + 1, context.chosen.size(), during);
                                                },
                                                &announce);
        // The progress line is cleared before the blog's lines are printed, so they never share a
        // line with it. It is redrawn after them.
        progress.Clear();
        for (const PingResult& r : report.results) Report(context, r, tally);
        if (!context.quiet)
            for (const std::string& note : report.notes) PrintSkip(siteUtf8, note, context.json);
        std::cout.flush();
        // Comparing with told keeps one warning per distinct problem: the same message from blog
        // after blog is printed once, and a different one is printed again.
        if (report.announceProblem && report.announceProblem != told) {
            told = report.announceProblem;
            WarnFileProblem(cx, *told, fileProblem);
        }
        progress.Show(n + 1, context.chosen.size(), tally);
    }
    progress.Clear();
    // The records gathered from every blog go to announce.json in one write. A failed write
    // becomes a warning and exit 1; the run is not aborted.
    if (auto written = records.Write(announcePath); !written)
        WarnFileProblem(cx, written.error().message, fileProblem);
    return Finish(context, tally, fileProblem, start);
}

}  // namespace corvalle::cli
