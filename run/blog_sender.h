// Announcing one blog everywhere it is heard, at once: every target of every kind in the
// list (`announce_target.h`): the feed read, the ping servers, the hubs its feed names,
// IndexNow. It is the one way a blog goes out, for the window's ticks and the command
// line's runs alike; answers are judged in memory.
#pragma once

#include "announce_state.h"
#include "blog_skip.h"
#include "blog_to_send.h"
#include "http_client.h"
#include "ping_result.h"
#include "run_log.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvalle {

// At most this many exchanges at a time, unless the caller says otherwise.
inline constexpr int kDefaultJobs = 16;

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
