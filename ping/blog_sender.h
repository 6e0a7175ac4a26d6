// Sending one blog to every ping server at once: the one way a ping goes out, for the
// window's ticks and the command line's runs alike. Answers are judged in memory.
#pragma once

#include "http_client.h"
#include "ping_result.h"
#include "run_log.h"

#include <atomic>
#include <functional>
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

struct BlogToSend {
    std::string site, title;  // CP932, as stored
};

struct SendOptions {
    HttpLimits limits = kPingLimits;
    // Raising it ends the exchanges within a fraction of a second; each comes back as an
    // error "cancelled", and exchanges not yet started are not made.
    const std::atomic<bool>* cancel = nullptr;
};

struct BlogReport {
    std::vector<PingResult> results;  // in server order
    bool cancelled = false;           // some exchange did not reach its server's answer
};

class BlogSender {
public:
    explicit BlogSender(int maxJobs = kDefaultJobs);

    // Sends `blog` to every server, at most maxJobs exchanges at a time. Each result is
    // appended to `log` (when given) as soon as those before it in server order are in,
    // so a blog's lines stand in server order; `onResult` sees each as it ends.
    using ResultCallback = std::function<void(std::size_t server, const PingResult&)>;
    BlogReport Send(const PingServers& servers, const BlogToSend& blog, const SendOptions& options,
                    RunLogWriter* log, const ResultCallback& onResult = {});

private:
    ParallelExchanges exchanges_;
};

}  // namespace corvalle
