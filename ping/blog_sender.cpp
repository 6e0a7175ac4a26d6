/*
 * Sends one blog to every ping server of a list and fills one result per server, in list order.
 * PingServers keeps three vectors indexed alike by server: the CP932 URLs, their UTF-8 names and
 * their parsed parts, so each URL is converted and parsed once however many blogs are sent. Send
 * turns each parsed URL into a request, ends refused ones at once, runs the rest through
 * ParallelExchanges and judges each answer into its server's slot.
 */
#include "blog_sender.h"

#include "codepage.h"
#include "ping_request.h"
#include "title_encoding.h"

#include <optional>

namespace corvalle {

PingServers::PingServers(std::vector<std::string> cp932Urls) : urls(std::move(cp932Urls)) {
    names.reserve(urls.size());
    parsed.reserve(urls.size());
    for (const std::string& url : urls) {
        names.push_back(Cp932ToUtf8(url));
        parsed.push_back(ParseUrl(url));
    }
}

BlogSender::BlogSender(int maxJobs) : exchanges_(maxJobs) {}

BlogReport BlogSender::Send(const PingServers& servers, const BlogToSend& blog, const SendOptions& options,
                            RunLogWriter* log, const ResultCallback& onResult) {
    const std::string encodedTitle = EncodeTitle(blog.title);
    PingSubject subject{{}, Cp932ToUtf8(blog.site), Cp932ToUtf8(blog.title)};
    // One PingSubject is shared: each call overwrites its server with that server's name, so the
    // returned reference holds only until the next call.
    auto about = [&](std::size_t s) -> const PingSubject& {
        subject.server = servers.names[s];
        return subject;
    };

    BlogReport report;
    report.results.resize(servers.size());
    std::vector<bool> ended(servers.size(), false);
    std::size_t logged = 0;  // results before this one are in the log
    auto end = [&](std::size_t s, PingResult result) {
        report.results[s] = std::move(result);
        ended[s] = true;
        if (onResult) onResult(s, report.results[s]);
        // The log only ever advances over an unbroken run of ended servers: with three servers
        // where 2 ends first, nothing is logged; when 0 ends, 0 is logged; when 1 ends, 1 and then
        // 2 follow.
        for (; logged < ended.size() && ended[logged]; ++logged)
            if (log) log->Append(report.results[logged]);
    };

    // Requests that cannot be sent end at once, in their place among the others.
    std::vector<HttpRequest> requests;
    // Maps a request's index in `requests` back to its server's index, since refused servers leave
    // gaps.
    std::vector<std::size_t> serverOf;
    for (std::size_t s = 0; s < servers.size(); ++s) {
        PingRequest ping = MakePingRequest(servers.parsed[s], blog.site, encodedTitle);
        if (!ping.request) {
            end(s, JudgeExchange(ping.refusal, {}, about(s)));
            continue;
        }
        ping.request->limits = options.limits;
        ping.request->cancel = options.cancel;
        requests.push_back(std::move(*ping.request));
        serverOf.push_back(s);
    }
    exchanges_.Run(requests, [&](std::size_t i, const ExchangeResult& done) {
        if (done.outcome.error == TransferError::Cancelled) report.cancelled = true;
        end(serverOf[i], JudgeExchange(done.outcome, done.body, about(serverOf[i])));
    });
    return report;
}

}  // namespace corvalle
