/*
 * Turns the blogs a run was asked to announce into one decision per blog. Prepare reads
 * announce.json once and takes each chosen blog's entry and accounts. It then looks up the feeds
 * that are due to be looked for, and fetches each distinct feed once, all before any decision is
 * made. Decide reads the stored fetch to build the blog's news and returns a skip, a failed-feed
 * line, or a send limited to the due targets. Send records what a Send decision left, and Write
 * saves everything both recorded, so Write comes last.
 */
#include "news_run.h"

#include "codepage.h"
#include "failure_from.h"
#include "feed_date.h"
#include "post_accounts.h"
#include "send_and_record.h"

namespace corvalle {

namespace {

// The line of a feed that could not be read: the blog's failure.
PingResult UnreadFeedLine(const FeedFetch& read, const std::string& feed, const std::string& siteUtf8,
                          const std::string& titleUtf8) {
    // A transfer error gives an Error line and any other feed error a Fault. The failure is marked
    // as the news-feed step, which sets it apart from a failure while sending.
    Failure failure = FeedFailure(read);
    failure.step = FailureStep::NewsFeed;
    return FailedLine(read.error == FeedError::Transfer ? PingStatus::Error : PingStatus::Fault, TargetKind::Feed,
                      PingSubject{feed, siteUtf8, titleUtf8}, read.httpStatus, std::move(failure));
}

// Used when no target is due. skip.until is the earliest wait among targets with pending items,
// for example 1000 (network) and 700 (interval) give 700.
BlogSkip NothingDue(const BlogNews& news) {
    BlogSkip skip;
    if (news.anyPending()) {
        skip.why = BlogSkip::Why::NetworkWait;
        for (const TargetNews& t : news.targets)
            if (!t.pending.empty() && t.waitsUntil) {
                skip.until = std::min(skip.until.value_or(*t.waitsUntil), *t.waitsUntil);
                // One target held by the minimum interval is enough to report MinimumInterval;
                // NetworkWait stays only when every such target waits on its network.
                if (!t.networkWait) skip.why = BlogSkip::Why::MinimumInterval;
            }
        return skip;
    }
    // With nothing pending, the newest and earliest scheduled dates let the skip say when news
    // last came and when it comes next.
    skip.why = BlogSkip::Why::NothingNew;
    skip.newest = news.newest;
    skip.scheduled = news.scheduled;
    return skip;
}

}  // namespace

tl::expected<NewsRun, AnnounceProblem> NewsRun::Prepare(const std::filesystem::path& announcePath,
                                                        const std::vector<ChosenBlog>& chosen,
                                                        const PingServers& servers, DistinctSites& sites,
                                                        const NewsOptions& options) {
    NewsRun run;
    run.announce_ = announcePath;
    // Only a pointer is kept, so the PingServers passed in must outlive the run.
    run.servers_ = &servers;
    run.options_ = options;
    {
        // The chosen blogs' entries are taken out of the document, which is let go at
        // once: every save reads the file again under its lock.
        auto read = AnnounceFile::Read(announcePath);
        if (!read) return tl::unexpected(std::move(read.error()));
        AnnounceFile& announce = *read;
        run.settings_ = announce.Settings();
        for (const ChosenBlog& c : chosen) {
            Entry blog{c, Cp932ToUtf8(c.site), Cp932ToUtf8(c.title), {}, {}, {}, {}, {}};
            // A blog whose site Check gives a skip is neither taken from the file nor given
            // accounts, and Decide returns that skip first.
            blog.notSent = sites.Check(c.index, blog.siteUtf8);
            if (!blog.notSent) {
                blog.entry = announce.TakeBlog(blog.siteUtf8);
                blog.accounts = PostAccounts(announce, blog.entry);
            }
            run.blogs_.push_back(std::move(blog));
        }
    }
    // The option given to the run overrides announce.json's interval.
    run.minInterval_ = options.minIntervalMinutes.value_or(run.settings_.minIntervalMinutes);

    // A blog whose feed is not known is looked for once a day, all at once.
    std::vector<Entry*> looked;
    std::vector<std::string> pages;
    for (Entry& blog : run.blogs_)
        if (!blog.notSent && DiscoveryDue(blog.entry, options.now)) {
            looked.push_back(&blog);
            pages.push_back(blog.siteUtf8);
        }
    if (!looked.empty()) {
        const std::vector<FeedFinding> findings = FindBlogFeeds(pages, options.jobs, options.timeLimit, options.cancel);
        // findings[i] is read as the answer for pages[i], so FindBlogFeeds must answer in the same
        // order and count.
        for (std::size_t i = 0; i < looked.size(); ++i) {
            RecordFinding(looked[i]->entry, findings[i], options.now);
            // Kept only while the feed is still unknown after recording, for missedFeed.
            if (!looked[i]->hasFeed()) looked[i]->missed = findings[i];
            run.records_.AddFinding(looked[i]->siteUtf8, findings[i], options.now);
        }
    }

    // One conditional read per feed, every feed at once.
    std::vector<FeedToRead> toRead;
    std::map<std::string, std::size_t> readOf;
    for (Entry& blog : run.blogs_) {
        if (blog.notSent || !blog.hasFeed()) continue;
        // Blogs sharing a feed URL share one read; blog.read is the index into toRead, and so into
        // reads_.
        auto [it, added] = readOf.emplace(blog.entry.feed, toRead.size());
        // The stored validators make the read conditional, so an unchanged feed can answer 304.
        if (added) toRead.push_back({blog.entry.feed, AnnounceState::From(blog.entry.state).validators});
        blog.read = it->second;
    }
    run.reads_ = FetchFeeds(toRead, options.jobs, options.timeLimit, options.cancel);
    return run;
}

// The pointer is valid while the run lives.
const FeedFinding* NewsRun::missedFeed(std::size_t n) const { return blogs_[n].missed ? &*blogs_[n].missed : nullptr; }

NewsDecision NewsRun::Decide(std::size_t n) {
    const Entry& blog = blogs_[n];
    NewsDecision decision;
    if (blog.notSent) {
        decision.skip = blog.notSent;
        return decision;
    }
    if (!blog.hasFeed()) {
        // An entry whose source is None has no feed, while a set source with an empty URL means
        // the feed is still unknown.
        decision.skip = BlogSkip{blog.entry.feedSource == FeedSource::None ? BlogSkip::Why::NoFeed : BlogSkip::Why::FeedUnknown};
        return decision;
    }
    const FeedFetch& read = reads_[*blog.read];
    if (!read) {
        decision.kind = NewsDecision::Kind::FeedFailed;
        decision.failure = UnreadFeedLine(read, blog.entry.feed, blog.siteUtf8, blog.titleUtf8);
        return decision;
    }
    decision.news =
        NewsFor(blog.entry, settings_, blog.siteUtf8, servers_->names, read, options_.now, minInterval_, blog.accounts);
    // A target waiting on its network gets a note with its time. Minimum-interval waits go into
    // `waiting` instead, and only when the blog sends.
    decision.notes = decision.news.notes;
    for (const TargetNews& t : decision.news.targets)
        if (!t.pending.empty() && t.networkWait)
            decision.notes.push_back(t.target.address + " waits until " + FormatUtc(*t.waitsUntil) + ", as its network asked");
    if (!decision.news.anyDue()) {
        decision.skip = NothingDue(decision.news);
        // What the read brought (new validators, entries not yet due) is kept.
        (void)RecordFeedRead(blog.siteUtf8, blog.entry, read, options_.now, RecordTo(announce_, records_));
        return decision;
    }
    for (const TargetNews& t : decision.news.targets)
        if (!t.pending.empty() && t.waitsUntil && !t.networkWait) decision.waiting.emplace_back(t.target.address, *t.waitsUntil);
    decision.kind = NewsDecision::Kind::Send;
    BlogToSend& send = decision.send;
    send = Blog(blog.chosen.site, blog.chosen.title);
    send.entry = blog.entry;
    send.settings = settings_;
    send.now = options_.now;
    send.feedRead = read;
    send.accounts = blog.accounts;
    // The targets are copied into the lambda so it does not depend on the decision later. A target
    // not listed is not wanted, and a listed one only when due.
    send.wanted = [targets = decision.news.targets](const TargetKey& target) {
        for (const TargetNews& t : targets)
            if (t.target == target) return t.due();
        return false;
    };
    return decision;
}

BlogReport NewsRun::Send(BlogSender& sender, const NewsDecision& decision, RunLogWriter* log, RunMemory* memory,
                         const BlogSender::ResultCallback& onResult) {
    // Only a decision of kind Send carries a filled `send`.
    SendOptions options{options_.timeLimit, options_.cancel, options_.credentials};
    return SendPreparedAndRecord(sender, *servers_, decision.send, options, log, memory, RecordTo(announce_, records_),
                                 onResult);
}

}  // namespace corvalle
