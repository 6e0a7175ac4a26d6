// corvalle-cli ping --changed: every blog's feed read at once, and a blog announced only
// to the targets that have news to hear.
#include "commands.h"
#include "ping_command.h"

#include "codepage.h"
#include "feed_date.h"
#include "news_run.h"
#include "post_preview.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <thread>

namespace corvalle::cli {

namespace {

// Picks the noun by count: Count(1, "minute", "minutes") gives "1 minute", and Count(15, …) gives
// "15 minutes".
std::string Count(std::size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// The kind of line a target's would line has.
const char* LineKind(const TargetKey& target) {
    switch (target.type) {
        case TargetKey::Type::WebSub: return "websub";
        case TargetKey::Type::IndexNow: return "indexnow";
        case TargetKey::Type::Mastodon: return "mastodon";
        case TargetKey::Type::Bluesky: return "bluesky";
        // XmlRpc and Feed targets fall out of the switch and are labelled "ping".
        case TargetKey::Type::XmlRpc:
        case TargetKey::Type::Feed: break;
    }
    return "ping";
}

// A blog whose feed is still not found is never announced in this mode: each run that
// looked for it again says so, under -q too, so that a timer's owner hears of it daily.
void WarnNoFeed(const Context& cx, const std::string& site, const FeedFinding& finding) {
    const std::string& why = finding.discovery.message;
    // Fail is used only for its "corvalle-cli:" prefix and the folder name. Status 0 is returned
    // and ignored, so the run goes on.
    cx.Fail(0, "warning: " + site + ": no feed: its news cannot be seen" + (why.empty() ? "" : " (" + why + ")") +
                "; it is looked for again in a day, or set it with 'corvalle-cli blogs set'");
}

// A dry run's lines for an account: the exact text of each post it would make.
void PrintPosts(const PingContext& context, const std::string& site, const NewsDecision& decision, const TargetNews& t) {
    const BlogToSend& blog = decision.send;
    // The account is the one whose name equals the target's address; with no match, nothing is
    // printed.
    const SocialAccount* account = nullptr;
    for (const SocialAccount& a : blog.accounts)
        if (a.name == t.target.address) account = &a;
    if (!account) return;
    // For each pending id, the first stored item with that id and a link is previewed. Items
    // without a link are passed over.
    for (const std::string& id : t.pending)
        for (const StoredItem& item : decision.news.items) {
            if (item.id != id || item.link.empty()) continue;
            const PostPreview preview = PreviewPost(*account, blog.entry.postTemplate, Cp932ToUtf8(blog.title), item.link,
                                                    context.options.timeLimit, blog.now);
            // An empty preview text means the post cannot be made yet, so the line gives the link
            // and the preview's problem.
            PrintWould(site, account->name,
                       preview.text.empty() ? item.link + " not yet: " + preview.problem : "would post: " + preview.text,
                       LineKind(t.target), context.json);
            break;
        }
}

}  // namespace

int RunChangedPing(const PingContext& context) {
    const Context& cx = context.cx;
    // Monotonic start time, handed to Finish for the run's summary.
    const auto start = std::chrono::steady_clock::now();
    bool fileProblem = false;
    std::vector<ChosenBlog> chosen;
    for (std::size_t index : context.chosen) chosen.push_back({index, context.blogs.Url(index), context.blogs.Title(index)});
    NewsOptions options;
    options.jobs = context.jobs;
    options.timeLimit = context.options.timeLimit;
    options.minIntervalMinutes = context.minIntervalMinutes;
    // A single timestamp serves the whole run, so every blog's decision uses the same moment.
    options.now = std::time(nullptr);
    DistinctSites sites;
    auto prepared = NewsRun::Prepare(cx.folder().announce(), chosen, context.servers, sites, options);
    // If preparation fails, the command exits 1 before any feed is used or anything is sent.
    if (!prepared) return cx.Fail(1, "ping: " + prepared.error().message);
    NewsRun& run = *prepared;
    // Every missing-feed warning is printed before any blog is sent to.
    for (std::size_t n = 0; n < run.size(); ++n)
        if (const FeedFinding* missed = run.missedFeed(n)) WarnNoFeed(cx, Cp932ToUtf8(run.chosen(n).site), *missed);

    // The progress line appears only when not quiet and stderr is a terminal.
    Progress progress(!context.quiet && ::isatty(STDERR_FILENO));
    BlogSender sender(context.jobs);
    RunMemory memory;
    RunTally tally;
    bool sentOne = false;
    for (std::size_t n = 0; n < run.size(); ++n) {
        const std::string site = Cp932ToUtf8(run.chosen(n).site);
        auto skip = [&](const std::string& address, const std::string& why) {
            if (!context.quiet) PrintSkip(site, why, context.json, address);
        };
        const NewsDecision decision = run.Decide(n);
        // A failed feed read is reported and logged like a target's result, and the blog gets no
        // announcement in this run.
        if (decision.kind == NewsDecision::Kind::FeedFailed) {
            Report(context, *decision.failure, tally);
            if (context.log) context.log->Append(*decision.failure);
            continue;
        }
        for (const std::string& note : decision.notes) skip("-", note);
        if (decision.kind == NewsDecision::Kind::Skip) {
            skip("-", Describe(*decision.skip));
            continue;
        }
        // Each target still inside the minimum interval gets a skip line giving the time it waits
        // until.
        for (const auto& [address, until] : decision.waiting)
            skip(address, "took the blog less than " +
                              Count(static_cast<std::size_t>(run.minIntervalMinutes()), "minute", "minutes") +
                              " ago; waits until " + FormatUtc(until));
        // A dry run only prints, for due targets alone. It sends nothing, never waits and writes
        // no state.
        if (context.dryRun) {
            for (const TargetNews& t : decision.news.targets) {
                if (!t.due()) continue;
                const std::string& address = t.target.address;
                const char* kind = LineKind(t.target);
                if (t.target.social()) {
                    PrintPosts(context, site, decision, t);
                    continue;
                }
                std::string why = Count(t.pending.size(), "new entry", "new entries") + ":";
                for (const std::string& id : t.pending) why += " " + id;
                PrintWould(site, address, why, kind, context.json);
            }
            continue;
        }
        // The pause falls only between blogs actually sent, never before the first, so skipped
        // blogs cost no wait.
        if (sentOne && context.waitSeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(context.waitSeconds));
        sentOne = true;
        progress.Show(n + 1, run.size(), tally);
        const BlogReport report = run.Send(sender, decision, context.log, &memory);
        // The progress line is cleared before the results print, so the two never share a terminal
        // line.
        progress.Clear();
        for (const PingResult& r : report.results) Report(context, r, tally);
        for (const std::string& note : report.notes) skip("-", note);
        if (report.announceProblem) WarnFileProblem(cx, *report.announceProblem, fileProblem);
        // Flushing after each blog lets a reader of a pipe see results as they arrive.
        std::cout.flush();
    }
    progress.Clear();
    // State is saved only after a real run. A failed write is a warning that sets fileProblem, so
    // Finish exits 1.
    if (!context.dryRun)
        if (auto written = run.Write(); !written) WarnFileProblem(cx, written.error().message, fileProblem);
    return Finish(context, tally, fileProblem, start);
}

}  // namespace corvalle::cli
