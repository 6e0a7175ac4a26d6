/*
 * Builds the exact bytes of a qualifying POST and carries them over a non-blocking socket of its
 * own. PlainRouteFor refuses any request whose wire bytes it cannot reproduce, which leaves that
 * request to libcurl. A PlainExchange then moves through Resolving, Connecting, Sending and
 * Receiving; its driver polls fd() for events(), wakes it by wakeAt() and calls Step until done().
 * Every ending goes through Finish, which stores the outcome and closes the socket. The reply's
 * bytes go to an HttpResponseReader, which judges when the reply is complete.
 */
#include "plain_exchange.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace corvalle {

namespace {

// Compares ASCII case-insensitively by setting bit 0x20 on both sides. The name must be the whole
// line or be followed at once by ':' or ';'. Example: "content-type: text/xml" matches
// "Content-Type", but "Content-Types: x" does not, because byte 12 is 's'.
bool NameIs(std::string_view line, std::string_view name) {
    if (line.size() < name.size() || (line.size() > name.size() && line[name.size()] != ':' && line[name.size()] != ';'))
        return false;
    return std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

bool Printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// "[]" alone fails: it is too short for the bracketed form, and its '[' fails the plain form.
bool PlainHostName(std::string_view host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return std::all_of(host.begin() + 1, host.end() - 1,
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
           });
}

std::string Dots(const std::string& host) {
    return host.size() > 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
}

}  // namespace

bool HttpProxyConfigured() {
    for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

std::optional<PlainRoute> PlainRouteFor(const HttpRequest& request) {
    if (!request.post || request.limits.maxRedirects != 0) return std::nullopt;
    std::string_view url = request.url;
    if (!url.starts_with("http://")) return std::nullopt;
    url.remove_prefix(7);
    const std::size_t slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view authority = url.substr(0, slash), object = url.substr(slash);
    // The path is copied onto the request line unchanged, so it must be printable with no spaces.
    // Any '#' rules the route out.
    if (!Printable(object) || object.find('#') != std::string_view::npos) return std::nullopt;

    PlainRoute route;
    const std::size_t colon = authority.rfind(':');
    // The last ':' starts a port only when no ']' follows it. Example: "[::1]:8080" gives host
    // "[::1]" and port 8080, while in "[::1]" the last ':' comes before the ']', so the port stays
    // 80.
    const bool hasPort = colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos;
    route.host = std::string(authority.substr(0, hasPort ? colon : authority.size()));
    if (!PlainHostName(route.host)) return std::nullopt;
    if (hasPort) {
        const std::string_view digits = authority.substr(colon + 1);
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), route.port);
        // The port must be all digits, with nothing left over, and from 1 to 65535. from_chars
        // reports a value over 65535 as out of range, and an empty "host:" is refused.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || route.port == 0)
            return std::nullopt;
    }

    // libcurl puts a Host line of the caller's first, then the caller's other lines in
    // their order, then Content-Length. A line "Name;" goes out as "Name:"; a line whose
    // value is empty only takes libcurl's own header away, and says nothing here.
    std::string host;
    std::string lines;
    bool userAgent = false, accept = false, contentType = false;
    for (const std::string& line : request.headerLines) {
        if (line.empty() || !std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c != 0x7F; }))
            return std::nullopt;
        std::string out;
        const std::size_t colonAt = line.find(':');
        if (colonAt == std::string::npos) {
            if (line.back() != ';') return std::nullopt;
            out = line.substr(0, line.size() - 1) + ":";
        } else if (line.find_first_not_of(" \t", colonAt + 1) == std::string::npos) {
            return std::nullopt;  // takes a header of libcurl's away: leave it to libcurl
        } else {
            out = line;
        }
        // A caller's line for any of these names sends the request to libcurl; Content-Length is
        // written below from the body size.
        if (NameIs(out, "Content-Length") || NameIs(out, "Transfer-Encoding") || NameIs(out, "Expect") ||
            NameIs(out, "Connection"))
            return std::nullopt;
        // Each of these names must appear at least once, as checked after the loop, since
        // otherwise libcurl would add a line of its own.
        userAgent = userAgent || NameIs(out, "User-Agent");
        accept = accept || NameIs(out, "Accept");
        contentType = contentType || NameIs(out, "Content-Type");
        if (NameIs(out, "Host")) {
            if (!host.empty()) return std::nullopt;
            host = out + "\r\n";
        } else {
            lines += out + "\r\n";
        }
    }
    if (host.empty() || !userAgent || !accept || !contentType) return std::nullopt;

    route.bytes.reserve(64 + host.size() + lines.size() + request.body.size());
    route.bytes.append("POST ").append(object).append(" HTTP/1.1\r\n");
    route.bytes.append(host).append(lines);
    route.bytes.append("Content-Length: ").append(std::to_string(request.body.size())).append("\r\n\r\n");
    route.bytes.append(request.body);
    return route;
}

// route_ is declared before lookup_ in the class, so it has already been moved in when
// resolver.Find reads route_.host. Reordering those members would hand Find a moved-from string.
PlainExchange::PlainExchange(const HttpRequest& request, PlainRoute route, BodySink sink, HostResolver& resolver)
    : request_(request), route_(std::move(route)), lookup_(resolver.Find(route_.host)),
      reader_(request.limits, std::move(sink)) {
    start_ = Clock::now();
    const auto total = std::chrono::seconds(request.limits.totalTimeoutSeconds);
    endBy_ = start_ + total;
    // The connect bound never passes the total bound. Example: a 10 s connect timeout with a 5 s
    // total gives connectBy_ = start + 5 s.
    connectBy_ = start_ + std::min<Clock::duration>(std::chrono::seconds(request.limits.connectTimeoutSeconds), total);
    attemptBy_ = connectBy_;
}

long PlainExchange::Elapsed(const Clock::time_point& now) const {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count());
}

// While resolving, fd() is -1 and poll ignores a negative descriptor, so the event asked for then
// does not matter. Connecting and sending both wait for writability.
short PlainExchange::events() const {
    return phase_ == Phase::Receiving ? POLLIN : POLLOUT;
}

PlainExchange::Clock::time_point PlainExchange::wakeAt() const {
    Clock::time_point at = endBy_;
    // With no socket yet, Step must run every 5 ms to see whether the lookup has finished, and no
    // later than the connect bound.
    if (phase_ == Phase::Resolving) at = std::min(connectBy_, Clock::now() + std::chrono::milliseconds(5));
    if (phase_ == Phase::Connecting) at = std::min(at, attemptBy_);
    // The cancel flag is read only in Step, so while one is set Step runs at least every 200 ms to
    // notice it.
    if (request_.cancel) at = std::min(at, Clock::now() + std::chrono::milliseconds(200));
    return at;
}

void PlainExchange::Finish(HttpOutcome outcome) {
    outcome_ = std::move(outcome);
    done_ = true;
    socket_.Close();
}

void PlainExchange::Step(short revents) {
    if (done_) return;
    const Clock::time_point now = Clock::now();
    if (request_.cancel && request_.cancel->load(std::memory_order_relaxed))
        return Finish(HttpOutcome::Failure(TransferError::Cancelled, "cancelled", reader_.status()));
    switch (phase_) {
        case Phase::Resolving:
            if (lookup_->done.load(std::memory_order_acquire)) {
                if (lookup_->addresses.empty())
                    return Finish(HttpOutcome::Failure(TransferError::Connect, "Could not resolve host: " + Dots(route_.host)));
                return Connect(0);
            }
            if (now >= connectBy_)
                return Finish(HttpOutcome::Failure(TransferError::Timeout,
                                                   "Resolving timed out after " + std::to_string(Elapsed(now)) + " milliseconds"));
            return;
        case Phase::Connecting:
            // A non-blocking connect signals its end by making the socket writable. SO_ERROR then
            // tells success from failure, and a non-zero value moves on to the next address.
            if (revents & (POLLOUT | POLLERR | POLLHUP)) {
                int error = 0;
                socklen_t length = sizeof error;
                if (::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                    return ConnectionFailed(now);
                phase_ = Phase::Sending;
                return Send();
            }
            if (now >= attemptBy_) {
                // An attempt that stays silent past its share gives way to the next address, as
                // long as the overall connect bound has not passed.
                if (address_ + 1 < lookup_->addresses.size() && now < connectBy_) return Connect(address_ + 1);
                return Finish(HttpOutcome::Failure(TransferError::Timeout,
                                                   "Connection timed out after " + std::to_string(Elapsed(now)) + " milliseconds"));
            }
            return;
        case Phase::Sending:
        case Phase::Receiving:
            if (now >= endBy_)
                return Finish(HttpOutcome::Failure(TransferError::Timeout,
                                                   "Operation timed out after " + std::to_string(Elapsed(now)) +
                                                       " milliseconds with " + std::to_string(reader_.bytesReceived()) +
                                                       " bytes received"));
            if (phase_ == Phase::Sending && (revents & (POLLOUT | POLLERR | POLLHUP))) return Send();
            if (phase_ == Phase::Receiving && (revents & (POLLIN | POLLERR | POLLHUP))) return Receive();
            return;
    }
}

void PlainExchange::Connect(std::size_t address) {
    const Clock::time_point now = Clock::now();
    address_ = address;
    // Example of the split below: with 3 addresses and 6 s left, address 0 gets 2 s. If it fails
    // after 1 s, address 1 gets 5 s / 2 = 2.5 s.
    phase_ = Phase::Connecting;
    SocketAddress target = lookup_->addresses[address];
    if (target.storage.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&target.storage)->sin6_port = htons(route_.port);
    else
        reinterpret_cast<sockaddr_in*>(&target.storage)->sin_port = htons(route_.port);
    // The addresses left share what remains of the connect bound.
    attemptBy_ = now + (connectBy_ - now) / static_cast<long>(lookup_->addresses.size() - address);
    socket_ = UniqueFd(::socket(target.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket_) return ConnectionFailed(now);
    const int on = 1;
    ::setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&target.storage), target.length) != 0 &&
        errno != EINPROGRESS)
        return ConnectionFailed(now);
    // On a near server the connection is often made by now: try the request at once, and
    // wait for the socket only when it is not.
    Send();
}

// Tries the next address while one is left and the connect bound has not passed. The recursion
// through Connect is bounded by the number of addresses.
void PlainExchange::ConnectionFailed(const Clock::time_point& now) {
    socket_.Close();
    if (address_ + 1 < lookup_->addresses.size() && now < connectBy_) return Connect(address_ + 1);
    Finish(HttpOutcome::Failure(TransferError::Connect, "Failed to connect to " + Dots(route_.host) + " port " +
                                                            std::to_string(route_.port) + " after " +
                                                            std::to_string(Elapsed(now)) + " ms: Couldn't connect to server"));
}

// sent_ keeps its place across calls, so a write that would block resumes at the next POLLOUT. No
// byte has gone out while the phase is still Connecting, so sent_ is zero whenever another address
// is tried.
void PlainExchange::Send() {
    while (sent_ < route_.bytes.size()) {
        const ssize_t n = ::send(socket_.get(), route_.bytes.data() + sent_, route_.bytes.size() - sent_, MSG_NOSIGNAL);
        if (n >= 0) {
            if (phase_ == Phase::Connecting) phase_ = Phase::Sending;
            sent_ += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // poll says when to go on
        if (phase_ == Phase::Connecting) return ConnectionFailed(Clock::now());
        return Finish(HttpOutcome::Failure(TransferError::Transfer, std::string("Send failure: ") + std::strerror(errno)));
    }
    phase_ = Phase::Receiving;
}

void PlainExchange::Receive() {
    // At most 64 reads of 16 KiB, so a step takes in at most 1 MiB before returning to the poll
    // loop.
    char buffer[16384];
    // A bounded number of reads per step, so a fast sender cannot hold up the others.
    for (int reads = 0; reads < 64; ++reads) {
        const ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            return Finish(HttpOutcome::Failure(TransferError::Transfer, std::string("Recv failure: ") + std::strerror(errno),
                                               reader_.status()));
        }
        // A zero-byte read is the peer closing, which the reader judges as the end of the
        // response. Any state other than Reading ends the exchange with the reader's outcome.
        const HttpResponseReader::State state =
            n == 0 ? reader_.End() : reader_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        if (state != HttpResponseReader::State::Reading) return Finish(reader_.outcome());
    }
}

}  // namespace corvalle
