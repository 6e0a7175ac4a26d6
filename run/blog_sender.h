// Announcing one blog everywhere it is heard, at once: every ping server of the run
// (weblogUpdates.extendedPing with the feed when the blog has one, falling back to the
// classic ping on a refusal, else the classic ping alone), every WebSub hub its feed
// names, and IndexNow when it has a key. It is the one way a blog goes out, for the
// window's ticks and the command line's runs alike; answers are judged in memory.
#pragma once

#include "announce_file.h"
#include "announce_state.h"
#include "blog_skip.h"
#include "feed_fetch.h"
#include "http_client.h"
#include "ping_result.h"
#include "run_log.h"
#include "run_time_limit.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvalle {

// At most this many exchanges at a time, unless the caller says otherwise.
inline constexpr int kDefaultJobs = 16;

// The ping servers of one run as read from "ping.txt", each URL parsed once.
struct PingServers {
    std::vector<std::string> urls;   // CP932, in file order
    std::vector<std::string> names;  // the same in UTF-8, as results and the log name them
    std::vector<UrlParts> parsed;

    explicit PingServers(std::vector<std::string> cp932Urls = {});
    std::size_t size() const { return urls.size(); }
    bool empty() const { return urls.empty(); }
};

// What the blogs of one run share: two blogs with one feed have it read once, and its
// URLs go to IndexNow and its hubs hear of it once.
struct RunMemory {
    std::map<std::string, FeedFetch> feeds;  // by the feed URL a blog names
    std::set<std::string> submitted;         // URLs IndexNow took
    std::set<std::string> published;         // "hub topic" pairs a hub took
};

struct BlogToSend {
    std::string site, title;  // CP932, as stored
    AnnounceBlog entry;        // what announce.json knows of the blog; empty when nothing
    AnnounceSettings settings;
    std::int64_t now = 0;  // seconds since 1970, UTC
    // A read of the feed made before the send; without one, a blog with a feed has it
    // read during the send (its hubs and IndexNow wait for that, its pings do not),
    // unless `readFeed` is false (the stored hubs and entries are used then).
    std::optional<FeedFetch> feedRead;
    bool readFeed = true;
    // When set, only the targets it wants are sent to (a run that announces news only).
    std::function<bool(const TargetKey& target)> wanted;
};

// A blog as stored (CP932), with nothing known of it beyond the blog file.
inline BlogToSend Blog(std::string site, std::string title) {
    BlogToSend blog;
    blog.site = std::move(site);
    blog.title = std::move(title);
    return blog;
}

struct SendOptions {
    // Every exchange of the send is held to it: pings and their fallback, the feed read,
    // hubs, IndexNow's key file and submission, and a look at the site page.
    RunTimeLimit timeLimit = {};
    // Raising it ends the exchanges within a fraction of a second; each comes back as an
    // error "cancelled", and exchanges not yet started are not made.
    const std::atomic<bool>* cancel = nullptr;
};

struct BlogReport {
    // One per target, in this order: the feed read, the servers in order, the hubs,
    // IndexNow. A server's line is its last exchange's (a fallback's, say).
    std::vector<PingResult> results;
    std::vector<TargetKey> targets;    // each result's target (of type Feed for the read)
    std::vector<std::string> notes;    // what was not sent and why (IndexNow waiting)
    bool cancelled = false;            // some exchange did not reach its answer
    AnnounceUpdate update;             // what to record in the blog's entry
    // Why announce.json could not be read or written (see send_and_record.h).
    std::optional<std::string> announceProblem;
    // How a look at the site page for the blog's feed went, when one was made.
    std::optional<PingResult> looked;
    // Why nothing was sent, when a run that announces only news found none to tell.
    std::optional<BlogSkip> skipped;
};

class BlogSender {
public:
    explicit BlogSender(int maxJobs = kDefaultJobs);

    // Sends `blog` to its targets, at most maxJobs exchanges at a time. Each target's
    // line is appended to `log` (when given) as soon as those before it are in, so a
    // blog's lines stand in the report's order; `onResult` sees each as it ends.
    using ResultCallback = std::function<void(std::size_t target, const PingResult&)>;
    BlogReport Send(const PingServers& servers, const BlogToSend& blog, const SendOptions& options,
                    RunLogWriter* log, RunMemory* memory = nullptr, const ResultCallback& onResult = {});

private:
    ParallelExchanges exchanges_;
};

}  // namespace corvalle
