// The news run: of the blogs a run was asked to announce, which have news, and for
// which of their targets. `corvalle-cli ping --changed` runs it over all its blogs at
// once; the window, with 「新着があるときだけ送信」 ticked, over one blog each tick. Both
// skip the same blogs for the same reasons and send the same requests.
#pragma once

#include "announce_records.h"
#include "blog_feed.h"
#include "blog_sender.h"
#include "blog_skip.h"
#include "news.h"

#include <tl/expected.hpp>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalle {

// A blog a run was asked to announce: its place in the blog list and its fields as
// stored (CP932).
struct ChosenBlog {
    std::size_t index = 0;
    std::string site, title;
};

struct NewsOptions {
    int jobs = kDefaultJobs;
    RunTimeLimit timeLimit = {};
    const std::atomic<bool>* cancel = nullptr;
    std::optional<int> minIntervalMinutes;  // else announce.json's ping.min-interval
    std::int64_t now = 0;                   // seconds since 1970, UTC
    const CredentialStore* credentials = nullptr;  // the environment's store when not given
};

// What the run does with one blog.
struct NewsDecision {
    enum class Kind {
        Skip,        // nothing is sent: `skip` says why
        FeedFailed,  // the feed could not be read: `failure` is the blog's line
        Send,        // `send` goes out, to the targets that are due only
    };
    Kind kind = Kind::Skip;
    std::optional<BlogSkip> skip;
    std::optional<PingResult> failure;
    // What this read brought that is not used (FeedNotes), one line each.
    std::vector<std::string> notes;
    // Targets with news that the minimum interval holds back: address and until when.
    std::vector<std::pair<std::string, std::int64_t>> waiting;
    BlogNews news;
    BlogToSend send;
};

class NewsRun {
public:
    // Reads `announce` (why it cannot be read, otherwise), looks for the feeds of the
    // blogs whose feed is unknown and due to be looked for (once a day), and reads every
    // known feed, conditionally and all at once. `sites` carries the site URLs sent
    // so far by the run (a window run keeps it from tick to tick).
    static tl::expected<NewsRun, AnnounceProblem> Prepare(const std::filesystem::path& announce,
                                                          const std::vector<ChosenBlog>& chosen,
                                                          const PingServers& servers, DistinctSites& sites,
                                                          const NewsOptions& options);

    std::size_t size() const { return blogs_.size(); }
    const ChosenBlog& chosen(std::size_t n) const { return blogs_[n].chosen; }
    // When the blog's feed was looked for in this run and is still not known: what
    // looking found (a run says so on each look, once a day).
    const FeedFinding* missedFeed(std::size_t n) const;
    const AnnounceSettings& settings() const { return settings_; }
    int minIntervalMinutes() const { return minInterval_; }

    // What to do with blog `n`. A read that sends nothing is recorded as it stands.
    NewsDecision Decide(std::size_t n);
    // Sends a decision of kind Send and records what the send left.
    BlogReport Send(BlogSender& sender, const NewsDecision& decision, RunLogWriter* log, RunMemory* memory,
                    const BlogSender::ResultCallback& onResult = {});
    // Saves everything the run recorded into announce.json, in one locked merge.
    tl::expected<void, AnnounceProblem> Write() { return records_.Write(announce_); }

private:
    struct Entry {
        ChosenBlog chosen;
        std::string siteUtf8, titleUtf8;
        AnnounceBlog entry;
        std::vector<SocialAccount> accounts;  // those the blog posts to
        std::optional<BlogSkip> notSent;
        std::optional<FeedFinding> missed;
        std::optional<std::size_t> read;  // into reads_
        bool hasFeed() const { return entry.feedSource != FeedSource::None && !entry.feed.empty(); }
    };

    NewsRun() = default;

    std::filesystem::path announce_;
    const PingServers* servers_ = nullptr;
    NewsOptions options_;
    int minInterval_ = kDefaultMinIntervalMinutes;
    AnnounceSettings settings_;
    std::vector<Entry> blogs_;
    std::vector<FeedFetch> reads_;
    AnnounceRecords records_;
};

}  // namespace corvalle
