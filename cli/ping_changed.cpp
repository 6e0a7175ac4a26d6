// corvalle-cli ping --changed: every blog's feed read at once, and a blog announced only
// to the targets that have news to hear.
#include "commands.h"
#include "ping_command.h"

#include "announce_file.h"
#include "announce_records.h"
#include "blog_feed.h"
#include "codepage.h"
#include "feed_date.h"
#include "news.h"
#include "send_and_record.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <map>
#include <thread>

namespace corvalle::cli {

namespace {

struct Chosen {
    std::size_t index;
    std::string site;  // UTF-8
    AnnounceBlog entry;
    std::optional<std::string> notSent;  // why the blog is not sent at all: no site URL, or another blog has it
    bool hasFeed() const { return entry.feedSource != FeedSource::None && !entry.feed.empty(); }
};

std::string Count(std::size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// The address of a target ("xmlrpc URL" → URL) and its kind of line.
std::pair<std::string, std::string> Parts(const std::string& target) {
    const std::size_t space = target.find(' ');
    const std::string kind = target.substr(0, space);
    return {target.substr(space + 1), kind == "websub" ? "websub" : kind == "indexnow" ? "indexnow" : "ping"};
}

// Why a blog with nothing due is skipped.
std::string NothingDue(const BlogNews& news) {
    if (news.anyPending()) {
        std::optional<std::int64_t> until;
        for (const TargetNews& t : news.targets)
            if (!t.pending.empty() && t.waitsUntil) until = std::min(until.value_or(*t.waitsUntil), *t.waitsUntil);
        return "announced less than the minimum interval ago; next after " + FormatUtc(*until);
    }
    std::string why = news.newest ? "no new entry since " + FormatUtc(*news.newest) : "no entry in its feed";
    if (news.scheduled) why += "; the next one is scheduled for " + FormatUtc(*news.scheduled);
    return why;
}

// The line of a feed that could not be read: the blog's failure.
PingResult FeedFailure(const FeedFetch& read, const Chosen& blog, const std::string& title) {
    PingResult line;
    line.kind = TargetKind::Feed;
    line.status = read.error == FeedError::Transfer ? PingStatus::Error : PingStatus::Fault;
    line.server = blog.entry.feed;
    line.site = blog.site;
    line.title = title;
    line.httpStatus = read.httpStatus;
    line.detail = "the feed could not be read, so nothing was announced: " + read.message;
    line.transfer = read.transfer;
    return line;
}

// A blog whose feed is still not found is never announced in this mode: each run that
// looked for it again says so, under -q too, so that a timer's owner hears of it daily.
void WarnNoFeed(const Chosen& blog, const FeedFinding& finding) {
    const std::string& why = finding.discovery.message;
    Fail(0, "warning: " + blog.site + ": no feed: its news cannot be seen" + (why.empty() ? "" : " (" + why + ")") +
                "; it is looked for again in a day, or set it with 'corvalle-cli blogs set'");
}

}  // namespace

int RunChangedPing(const PingContext& context) {
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t now = std::time(nullptr);
    bool fileProblem = false;
    // The chosen blogs' entries, taken out of announce.json; the document itself is let go
    // at once (every save reads the file again under its lock).
    AnnounceSettings settings;
    std::vector<Chosen> blogs;
    {
        AnnounceFile announce;
        if (auto problem = announce.Load()) return Fail(1, "ping: " + problem->message);
        settings = announce.Settings();
        std::map<std::string, std::size_t> first;  // site URL → the first blog with it
        for (std::size_t index : context.chosen) {
            Chosen blog{index, Cp932ToUtf8(context.blogs.Url(index)), {}, NotSentReason(context.blogs, index, first)};
            if (!blog.notSent) blog.entry = announce.TakeBlog(blog.site);
            blogs.push_back(std::move(blog));
        }
    }
    const int minInterval = context.minIntervalMinutes.value_or(settings.minIntervalMinutes);

    // A blog whose feed is not known is looked for once a day, all at once.
    std::vector<Chosen*> looked;
    std::vector<std::string> pages;
    AnnounceRecords records;  // written once, at the end
    for (Chosen& blog : blogs)
        if (!blog.notSent && DiscoveryDue(blog.entry, now)) {
            looked.push_back(&blog);
            pages.push_back(blog.site);
        }
    if (!looked.empty()) {
        const std::vector<FeedFinding> findings = FindBlogFeeds(pages, context.jobs, context.options.timeLimit);
        for (std::size_t i = 0; i < looked.size(); ++i) {
            RecordFinding(looked[i]->entry, findings[i], now);
            if (!looked[i]->hasFeed()) WarnNoFeed(*looked[i], findings[i]);
            records.AddFinding(looked[i]->site, findings[i], now);
        }
    }

    // One conditional read per feed, every feed at once.
    std::vector<FeedToRead> toRead;
    std::map<std::string, std::size_t> readOf;
    for (const Chosen& blog : blogs) {
        if (blog.notSent || !blog.hasFeed() || readOf.count(blog.entry.feed)) continue;
        readOf[blog.entry.feed] = toRead.size();
        toRead.push_back({blog.entry.feed, AnnounceState::From(blog.entry.state).validators});
    }
    const std::vector<FeedFetch> reads = FetchFeeds(toRead, context.jobs, context.options.timeLimit);

    Progress progress(!context.quiet && ::isatty(STDERR_FILENO));
    BlogSender sender(context.jobs);
    RunMemory memory;
    RunTally tally;
    bool sentOne = false;
    for (std::size_t n = 0; n < blogs.size(); ++n) {
        const Chosen& blog = blogs[n];
        const std::string title = Cp932ToUtf8(context.blogs.Title(blog.index));
        auto skip = [&](const std::string& address, const std::string& why) {
            if (!context.quiet) PrintSkip(blog.site, why, context.json, address);
        };
        if (blog.notSent) {
            skip("-", *blog.notSent);
            continue;
        }
        if (!blog.hasFeed()) {
            skip("-", blog.entry.feedSource == FeedSource::None ? "the blog has no feed, so it is not announced in this mode"
                                                                 : "its feed is not known, so it is not announced in this mode");
            continue;
        }
        const FeedFetch& read = reads[readOf.at(blog.entry.feed)];
        if (!read) {
            Report(context, FeedFailure(read, blog, title), tally);
            if (context.log) context.log->Append(FeedFailure(read, blog, title));
            continue;
        }
        const BlogNews news = NewsFor(blog.entry, settings, blog.site, context.servers.names, read, now, minInterval);
        for (const std::string& note : news.notes) skip("-", note);
        if (!news.anyDue()) {
            skip("-", NothingDue(news));
            // What the read brought (new validators, entries not yet due) is kept.
            (void)RecordFeedRead(blog.site, blog.entry, read, now, RecordTo(records));
            continue;
        }
        for (const TargetNews& t : news.targets)
            if (!t.pending.empty() && t.waitsUntil)
                skip(Parts(t.target).first, "took the blog less than " + Count(static_cast<std::size_t>(minInterval), "minute", "minutes") +
                                                " ago; waits until " + FormatUtc(*t.waitsUntil));
        if (context.dryRun) {
            for (const TargetNews& t : news.targets) {
                if (!t.due()) continue;
                const auto [address, kind] = Parts(t.target);
                std::string why = Count(t.pending.size(), "new entry", "new entries") + ":";
                for (const std::string& id : t.pending) why += " " + id;
                PrintWould(blog.site, address, why, kind, context.json);
            }
            continue;
        }
        if (sentOne && context.waitSeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(context.waitSeconds));
        sentOne = true;
        BlogToSend send = Blog(context.blogs.Url(blog.index), context.blogs.Title(blog.index));
        send.entry = blog.entry;
        send.settings = settings;
        send.now = now;
        send.feedRead = read;
        send.wanted = [&news](const std::string& target) {
            for (const TargetNews& t : news.targets)
                if (t.target == target) return t.due();
            return false;
        };
        progress.Show(n + 1, blogs.size(), tally);
        const BlogReport report =
            SendPreparedAndRecord(sender, context.servers, send, context.options, context.log, &memory, {}, RecordTo(records));
        progress.Clear();
        for (const PingResult& r : report.results) Report(context, r, tally);
        for (const std::string& note : report.notes) skip("-", note);
        if (report.announceProblem) WarnFileProblem(*report.announceProblem, fileProblem);
        std::cout.flush();
    }
    progress.Clear();
    if (!context.dryRun)
        if (auto problem = records.Save()) WarnFileProblem(problem->message, fileProblem);
    return Finish(context, tally, fileProblem, start);
}

}  // namespace corvalle::cli
