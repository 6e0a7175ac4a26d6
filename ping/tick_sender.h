// Sending one blog to every server off the window's thread. A tick hands a TickJob to a
// TickSender and returns; the sender reports back, on the window's thread, when every
// server has been sent to or the sends were cancelled.
#pragma once

#include "ping_result.h"
#include "run_log.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace corvalle {

struct TickJob {
    std::vector<std::string> servers;  // as loaded, in order
    std::string site;                  // as stored (CP932)
    std::string title;                 // as stored (CP932)
    std::string encodedTitle;
    std::shared_ptr<RunLogWriter> log;  // where each exchange is recorded; may be null
};

class TickSender {
public:
    virtual ~TickSender() = default;
    // Starts the sends and returns. `done(everyServer)` is called once, on the window's
    // thread; false when the sends were cancelled before every server had its ping.
    virtual void Start(TickJob job, std::function<void(bool everyServer)> done) = 0;
    // Ends the exchange in flight within a second; no further server is sent to.
    virtual void Cancel() = 0;
    // Waits until the sends have ended.
    virtual void Join() = 0;
};

// Hands a function to the window's thread (wx's CallAfter, say).
using PostToWindow = std::function<void(std::function<void()>)>;

// Sends the job's pings one after another, each through SendPing's request and the
// scratch file, records each exchange in the job's run log, and stops at the first
// server after `cancel` was raised. True when every server was sent to.
bool SendTickJob(const TickJob& job, const std::atomic<bool>& cancel);

// The window's sender: one worker thread for the sender's whole life, so libcurl's
// machinery (its handle, DNS and TLS caches) is set up once and reused by every tick.
class ThreadTickSender : public TickSender {
public:
    explicit ThreadTickSender(PostToWindow post);
    ~ThreadTickSender() override;
    void Start(TickJob job, std::function<void(bool)> done) override;
    void Cancel() override;
    void Join() override;

private:
    void Work();

    PostToWindow post_;
    std::atomic<bool> cancel_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::pair<TickJob, std::function<void(bool)>>> job_;  // waiting to be sent
    bool busy_ = false;   // a job is being sent
    bool quit_ = false;
    std::thread worker_;  // last: started once everything above is ready
};

}  // namespace corvalle
