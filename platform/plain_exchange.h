// A plain-HTTP exchange on a socket of our own, for the many short POSTs of a ping run,
// where libcurl's set-up for each connection would cost several times the exchange.
// A request goes this way only when the bytes it puts on the wire are exactly those
// libcurl would send for it and no proxy is configured; any other request goes through
// libcurl. The caps, the time bounds, the cancel flag and the outcomes are the same.
#pragma once

#include "host_resolver.h"
#include "http_client.h"
#include "http_response_reader.h"
#include "unique_fd.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvalle {

// Where a request goes and what it sends, when it can go without libcurl.
struct PlainRoute {
    std::string host;  // as in the URL; an IPv6 address in brackets
    std::uint16_t port = 80;
    std::string bytes;  // the whole request: request line, header lines, body
};

// The route for `request`: a POST to an http:// URL with a plain host name or address
// and a printable path, whose header lines name Host, User-Agent, Accept and Content-Type
// themselves (so libcurl would add only Content-Length), sent with no proxy configured.
std::optional<PlainRoute> PlainRouteFor(const HttpRequest& request);

// True when the environment names a proxy for http:// URLs, as libcurl reads it.
bool HttpProxyConfigured();

class PlainExchange {
public:
    using Clock = std::chrono::steady_clock;

    PlainExchange(const HttpRequest& request, PlainRoute route, BodySink sink, HostResolver& resolver);

    // Moves the exchange on; `revents` are the poll events seen on fd() since last time.
    void Step(short revents);
    bool done() const { return done_; }
    int fd() const { return socket_.get(); }  // -1 while the host is looked up
    short events() const;
    Clock::time_point wakeAt() const;  // when Step must run even if nothing happens
    const HttpOutcome& outcome() const { return outcome_; }

private:
    enum class Phase { Resolving, Connecting, Sending, Receiving };
    void Connect(std::size_t address);
    void ConnectionFailed(const Clock::time_point& now);
    void Send();
    void Receive();
    void Finish(HttpOutcome outcome);
    long Elapsed(const Clock::time_point& now) const;

    const HttpRequest& request_;
    PlainRoute route_;
    std::shared_ptr<const HostResolver::Lookup> lookup_;
    HttpResponseReader reader_;
    UniqueFd socket_;
    Phase phase_ = Phase::Resolving;
    std::size_t address_ = 0;
    std::size_t sent_ = 0;
    Clock::time_point start_, connectBy_, attemptBy_, endBy_;
    bool done_ = false;
    HttpOutcome outcome_;
};

}  // namespace corvalle
