// A small HTTP server on 127.0.0.1 for tests: it records every raw request and answers
// as the test scripts it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvalle::test {

class LoopbackServer {
public:
    enum class Mode {
        Respond,  // read the whole request, send the scripted response, close
        Silent,   // read the request and never answer (until the server stops)
        Hangup,   // record what arrives within a moment, then close without answering
        Endless,  // send the scripted response, then the filler again and again until the peer closes
        Held,     // read the request, then answer as Respond only once Release() is called: a latch
    };

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path = "/") const;

    void SetMode(Mode mode) { mode_ = mode; }
    // Each answer is sent this many milliseconds after its request arrived.
    void SetDelay(int milliseconds) { delayMs_ = milliseconds; }
    void SetFiller(std::string filler);
    // Lets every request held in Mode::Held, and every later one, be answered.
    void Release();
    // Raw response bytes for the next requests; the last one scripted is reused.
    void Respond(std::string raw);
    void RespondBody(const std::string& body, int status = 200, const std::string& contentType = "text/xml");
    // Queues responses that are used one per request, in order.
    void QueueResponse(std::string raw);

    std::vector<std::string> requests() const;
    std::size_t requestCount() const;
    // Waits up to `seconds` until at least `n` requests have arrived.
    bool WaitForRequests(std::size_t n, double seconds = 10) const;

    static std::string Http(int status, const std::string& body, const std::string& contentType = "text/xml");

private:
    void Serve();
    void Handle(int fd);

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<Mode> mode_{Mode::Respond};
    std::atomic<int> delayMs_{0};
    std::string filler_ = "X-Trailer: endless\r\n";
    std::vector<std::thread> handlers_;  // one per connection, so answers can overlap
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::condition_variable released_;
    bool release_ = false;
    std::vector<std::string> requests_;
    std::string response_;
    std::deque<std::string> queue_;
    std::thread thread_;
};

// The body of a raw HTTP request (after the blank line), and its header block.
std::string RequestBody(const std::string& raw);
std::string RequestHead(const std::string& raw);

}  // namespace corvalle::test
