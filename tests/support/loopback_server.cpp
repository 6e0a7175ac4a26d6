/*
 * A small loopback HTTP server for tests that records every raw request and answers as the test
 * scripts it. The constructor binds a listening socket on a kernel-chosen loopback port and starts
 * Serve on a thread, which accepts connections and gives each one its own handler thread. Each
 * Handle reads a request in the mode current at that moment, records the raw bytes and picks a
 * response under mutex_, then wakes WaitForRequests through arrived_. Queued responses are used
 * before the standing response_, which is reused for every later request. The destructor sets
 * stop_ and calls Release so that silent, endless and held handlers all end before the threads are
 * joined.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace corvalle::test {

LoopbackServer::LoopbackServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname reads it back into port_ below.
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Until a test scripts something else, every request gets a 200 with the body "ok".
    response_ = Http(200, "ok");
    // The thread starts last, after port_ and response_ are set, because Serve and the handlers
    // read them.
    thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
    // stop_ is set before Release, so a Held handler woken by it sees stop_ and returns without
    // sending anything.
    stop_ = true;
    Release();
    // Serve is the only code that appends to handlers_, so it must be joined before handlers_ is
    // walked.
    thread_.join();
    for (std::thread& t : handlers_) t.join();
    ::close(listenFd_);
}

std::string LoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackServer::Respond(std::string raw) {
    std::lock_guard lock(mutex_);
    response_ = std::move(raw);
}

void LoopbackServer::RespondBody(const std::string& body, int status, const std::string& contentType) {
    Respond(Http(status, body, contentType));
}

void LoopbackServer::SetFiller(std::string filler) {
    std::lock_guard lock(mutex_);
    filler_ = std::move(filler);
}

void LoopbackServer::Release() {
    {
        std::lock_guard lock(mutex_);
        release_ = true;
    }
    // Notifying after the lock is released lets the woken handlers take mutex_ at once.
    released_.notify_all();
}

void LoopbackServer::QueueResponse(std::string raw) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(raw));
}

std::vector<std::string> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LoopbackServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// A false result means the time ran out with fewer than n requests recorded; the predicate guards
// against spurious wake-ups.
bool LoopbackServer::WaitForRequests(std::size_t n, double seconds) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return requests_.size() >= n; });
}

// The reason phrase is always "Status", and the length comes from the body: body "ok" gives
// "Content-Length: 2".
std::string LoopbackServer::Http(int status, const std::string& body, const std::string& contentType) {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void LoopbackServer::Serve() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms poll time-out means stop_ is checked again at least every 50 ms, even when no
        // client connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        handlers_.emplace_back([this, fd] {
            Handle(fd);
            ::close(fd);
        });
    }
}

namespace {

// Reads what is available within `ms` milliseconds; false when the peer closed.
bool ReadSome(int fd, std::string& into, int ms) {
    pollfd p{fd, POLLIN, 0};
    // A poll time-out or poll error counts as still open: true, with nothing appended.
    if (::poll(&p, 1, ms) <= 0) return true;
    char buffer[8192];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // recv returns 0 on an orderly close; an error is treated as a close too.
    if (n <= 0) return false;
    into.append(buffer, static_cast<size_t>(n));
    return true;
}

bool RequestComplete(const std::string& raw) {
    size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::string head = raw.substr(0, end);
    // The head is lowercased so the header name matches in any case; 15 is the length of
    // "content-length:", and strtoul skips the spaces after it.
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t cl = head.find("content-length:");
    size_t length = cl == std::string::npos ? 0 : std::strtoul(head.c_str() + cl + 15, nullptr, 10);
    // Example: a blank line at index 30 with "Content-Length: 5" is complete once 39 bytes have
    // arrived; with no such header, the blank line alone completes the request.
    return raw.size() >= end + 4 + length;
}

bool SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test process.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void LoopbackServer::Handle(int fd) {
    std::string raw;
    // The mode is read once, so a SetMode call during this exchange does not change how this
    // connection is handled.
    Mode mode = mode_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(mode == Mode::Hangup ? 1 : 10);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        if (!ReadSome(fd, raw, 20)) break;
        // Hangup never stops at a complete request; it keeps reading until its one-second deadline
        // or the peer's close.
        if (mode != Mode::Hangup && RequestComplete(raw)) break;
    }
    std::string response, filler;
    {
        std::lock_guard lock(mutex_);
        filler = filler_;
        // The request is recorded even when it is empty or incomplete, for example after a Hangup
        // or a read time-out.
        requests_.push_back(raw);
        if (!queue_.empty()) {
            response = std::move(queue_.front());
            queue_.pop_front();
        } else {
            response = response_;
        }
    }
    arrived_.notify_all();
    if (mode == Mode::Held) {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return release_; });
        if (stop_) return;
    }
    // The delay is slept in 5 ms steps so that stop_ can cut it short.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs_);
         !stop_ && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (mode == Mode::Endless) {
        SendAll(fd, response);
        // The filler goes out as one endless stream, whatever size each send takes.
        std::string many;
        while (many.size() < 16384) many += filler;
        // A 50 ms send time-out makes a blocked send return EAGAIN, so stop_ is checked again.
        timeval tick{0, 50000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tick, sizeof tick);
        std::size_t at = 0;
        while (!stop_) {
            ssize_t n = ::send(fd, many.data() + at, many.size() - at, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
            // Wrapping the offset to 0 keeps the stream continuous, because the buffer ends
            // exactly at the end of a filler copy.
            if (n > 0) at = (at + static_cast<std::size_t>(n)) % many.size();
        }
    } else if (mode == Mode::Respond || mode == Mode::Held) {
        SendAll(fd, response);
        ::shutdown(fd, SHUT_WR);
        // Let the client read everything before the socket closes.
        std::string rest;
        // Up to 50 reads of 20 ms each, about one second, end early when the client closes.
        for (int i = 0; i < 50 && ReadSome(fd, rest, 20);) ++i;
    } else if (mode == Mode::Silent) {
        while (!stop_) ReadSome(fd, raw, 50);
    }
}

// Everything after the first blank line, or an empty string when the request has no blank line.
std::string RequestBody(const std::string& raw) {
    size_t end = raw.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

std::string RequestHead(const std::string& raw) {
    size_t end = raw.find("\r\n\r\n");
    // The head keeps the last header's CRLF (end + 2); without a blank line the whole request is
    // returned.
    return end == std::string::npos ? raw : raw.substr(0, end + 2);
}

}  // namespace corvalle::test
