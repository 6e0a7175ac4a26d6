/*
 * Sends one blog's pings and keeps its entry in announce.json in step with them. SendAndRecord
 * reads the file or takes the run's LoadedAnnounce, and looks at the site page when DiscoveryDue
 * says so. It then hands the prepared BlogToSend to BlogSender::Send and records the update and
 * any finding. SendPreparedAndRecord skips the read and the look. Record writes at once or gathers
 * into the run's AnnounceRecords, as RecordTo::later chooses, and RecordFeedRead writes only when
 * a feed read changes the entry.
 */
#include "send_and_record.h"

#include "blog_feed.h"
#include "codepage.h"
#include "discovery.h"
#include "failure_from.h"
#include "news.h"
#include "post_accounts.h"

namespace corvalle {

namespace {

// Looks at the site page for the blog's feed; `line` tells how it went.
FeedFinding LookForTheFeed(const std::string& siteUtf8, const std::string& titleUtf8, const SendOptions& options,
                           RunLogWriter* log, PingResult& line) {
    FeedFinding finding = FindBlogFeed(siteUtf8, options.cancel, options.timeLimit);
    const PingSubject subject{siteUtf8, siteUtf8, titleUtf8};
    const long status = finding.page.status;
    const Discovery& found = finding.discovery;
    // A found feed and a page naming none are both ok lines; any other discovery error fails, a
    // transfer failure as Error and the rest as Fault.
    if (found) {
        line = OkLine(TargetKind::Feed, subject, status, OkFacts{OkNote::FeedFound, {}, 0, 0, found.feed.url});
    } else if (found.error == DiscoveryError::NoFeedLink) {
        line = OkLine(TargetKind::Feed, subject, status, OkFacts{OkNote::NoFeedNamed, {}, 0, 0, {}});
    } else {
        Failure failure = PageFailure(found);
        failure.step = FailureStep::SitePage;
        line = FailedLine(found.error == DiscoveryError::Transfer ? PingStatus::Error : PingStatus::Fault,
                          TargetKind::Feed, subject, status, std::move(failure));
    }
    // Logged here, before Send runs, so the look's line precedes the blog's other lines.
    if (log) log->Append(line);
    return finding;
}

// Records the send's update (and a finding) in the blog's entry, when the blog has one
// (or the finding makes one), now or at the run's end.
std::optional<std::string> Record(const RecordTo& to, const std::string& siteUtf8, const std::string& feedUrl,
                                  const AnnounceUpdate& update, const std::optional<FeedFinding>& finding) {
    AnnounceRecords now;
    // With `later` the update joins the run's gathered records and nothing is written here;
    // otherwise it goes into a local set that is written at once.
    AnnounceRecords& records = to.later ? *to.later : now;
    if (finding) records.AddFinding(siteUtf8, *finding, update.now);
    records.AddUpdate(siteUtf8, feedUrl, update);
    if (to.later) return std::nullopt;
    // A failed write becomes the blog's announce problem; the send has already happened.
    if (auto written = now.Write(to.file); !written) return written.error().message;
    return std::nullopt;
}

bool Worth(const AnnounceUpdate& update) {
    // False only when every field checked here is empty or unset, so such a send leaves
    // announce.json untouched.
    return update.feedRead || !update.took.empty() || !update.submitted.empty() || update.keyChecked || update.keyRefused ||
           update.indexNowWaitUntil || !update.posted.empty() || !update.waits.empty() || !update.live.empty() ||
           !update.givenUp.empty();
}

}  // namespace

LoadedAnnounce LoadedAnnounce::Read(const std::filesystem::path& file) {
    LoadedAnnounce loaded;
    if (auto read = AnnounceFile::Read(file); read)
        loaded.file = std::move(*read);
    else
        loaded.problem = read.error().message;
    loaded.settings = loaded.file.Settings();
    return loaded;
}

BlogReport SendAndRecord(BlogSender& sender, const PingServers& servers, const std::string& site,
                         const std::string& title, const SendOptions& options, RunLogWriter* log, RunMemory* memory,
                         std::int64_t now, const RecordTo& recordTo, const BlogSender::ResultCallback& onResult,
                         const LoadedAnnounce* loaded) {
    BlogToSend blog;
    blog.site = site;
    blog.title = title;
    blog.now = now;
    // The site is stored in CP932 and entries are keyed by its UTF-8 form; an empty site gets no
    // entry, no look and no record.
    const std::string siteUtf8 = Cp932ToUtf8(site);
    LoadedAnnounce own;
    // `own` lives to the end of the call, so pointing `loaded` at it stays valid.
    if (!loaded) {
        own = LoadedAnnounce::Read(recordTo.file);
        loaded = &own;
    }
    std::optional<std::string> problem = loaded->problem;
    // On a read problem the blog keeps a default entry, settings and accounts, so it is sent as
    // one the file knows nothing of.
    if (!problem) {
        blog.settings = loaded->settings;
        if (!siteUtf8.empty()) blog.entry = loaded->file.Blog(siteUtf8);
        blog.accounts = PostAccounts(loaded->file, blog.entry);
    }
    std::optional<FeedFinding> finding;
    PingResult look;
    if (!problem && !siteUtf8.empty() && DiscoveryDue(blog.entry, now)) {
        finding = LookForTheFeed(siteUtf8, Cp932ToUtf8(title), options, log, look);
        // The finding goes into the entry before sending, and a feed the look already read is
        // handed to Send as feedRead.
        RecordFinding(blog.entry, *finding, now);
        if (finding->feed && *finding->feed) blog.feedRead = finding->feed;
    }
    BlogReport report = sender.Send(servers, blog, options, log, memory, onResult);
    if (finding) report.looked = look;
    if (report.update.feedRead) {
        // The feed read's notes are placed ahead of whatever Send noted.
        std::vector<std::string> notes = FeedNotes(blog.entry, *report.update.feedRead, now);
        report.notes.insert(report.notes.begin(), notes.begin(), notes.end());
    }
    // When its servers last took a blog with neither a feed nor a key matters to no later
    // run: nothing is written for it.
    const bool hasFeed = blog.entry.feedSource != FeedSource::None && !blog.entry.feed.empty();
    // Clearing `took` can make Worth false, so such a blog is written only when a finding was
    // made.
    if (!hasFeed && blog.entry.indexNowKey.empty()) report.update.took.clear();
    if (!problem && !siteUtf8.empty() && (finding || Worth(report.update)))
        problem = Record(recordTo, siteUtf8, blog.entry.feed, report.update, finding);
    report.announceProblem = problem;
    return report;
}

BlogReport SendPreparedAndRecord(BlogSender& sender, const PingServers& servers, const BlogToSend& blog,
                                 const SendOptions& options, RunLogWriter* log, RunMemory* memory,
                                 const RecordTo& recordTo, const BlogSender::ResultCallback& onResult) {
    BlogReport report = sender.Send(servers, blog, options, log, memory, onResult);
    const std::string siteUtf8 = Cp932ToUtf8(blog.site);
    // No finding here: only the send's update is recorded.
    if (!siteUtf8.empty() && Worth(report.update))
        report.announceProblem = Record(recordTo, siteUtf8, blog.entry.feed, report.update, std::nullopt);
    return report;
}

std::optional<std::string> RecordFeedRead(const std::string& siteUtf8, const AnnounceBlog& entry, const FeedFetch& read,
                                          std::int64_t now, const RecordTo& recordTo) {
    // An empty site, a failed read or a notModified read leave nothing to record.
    if (siteUtf8.empty() || !read || read.notModified) return std::nullopt;
    AnnounceUpdate update;
    update.now = now;
    update.feedRead = read;
    AnnounceBlog after = entry;
    ApplyUpdate(after, update);
    // Applying the update to a copy and comparing keeps announce.json unwritten when the read
    // brought nothing new.
    if (after == entry) return std::nullopt;  // nothing new: no write at all
    return Record(recordTo, siteUtf8, entry.feed, update, std::nullopt);
}

}  // namespace corvalle
