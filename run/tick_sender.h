// Sending one blog to every server off the window's thread. A tick hands a TickJob to a
// TickSender and returns; the sender reports back, on the window's thread, when every
// exchange has ended or been cancelled.
#pragma once

#include "blog_sender.h"
#include "send_and_record.h"
#include "run_log.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace corvalle {

struct TickJob {
    std::shared_ptr<const PingServers> servers;  // as read at the start of the run
    std::string site, title;                      // CP932, as stored
    std::shared_ptr<RunLogWriter> log;  // where each exchange is recorded; may be null
    std::filesystem::path announce;     // announce.json, where each blog's record goes
    std::shared_ptr<RunMemory> memory;  // what the run's blogs share; may be null
    RunTimeLimit timeLimit = {};  // none: each exchange keeps its kind's own bounds
    // Only news goes out: the blog goes through the news run, and a blog with nothing
    // new comes back as skipped, having sent nothing.
    bool newsOnly = false;
};

// Sends a tick's blog and records it in announce.json (see send_and_record.h).
BlogReport SendTickJob(BlogSender& sender, const TickJob& job, const std::atomic<bool>* cancel);

class TickSender {
public:
    virtual ~TickSender() = default;
    // Starts the sends and returns. `done(report)` is called once for the job, on the
    // window's thread. A job started while a cancelled one still ends waits behind it.
    virtual void Start(TickJob job, std::function<void(BlogReport)> done) = 0;
    // Ends every job given so far within a second; no further exchange is made for them.
    virtual void Cancel() = 0;
    // Waits until every job has ended (for tearing down; the window never waits here
    // while it lives).
    virtual void Join() = 0;
};

// Hands a function to the window's thread (wx's CallAfter, say).
using PostToWindow = std::function<void(std::function<void()>)>;

// The window's sender: one worker thread for the sender's whole life, so libcurl's
// machinery (its handles, DNS and TLS caches) is set up once and reused by every tick.
class ThreadTickSender : public TickSender {
public:
    explicit ThreadTickSender(PostToWindow post, int maxJobs = kDefaultJobs);
    ~ThreadTickSender() override;
    void Start(TickJob job, std::function<void(BlogReport)> done) override;
    void Cancel() override;
    void Join() override;

    // Any sending on the worker, with its sender and its cancel flag (a test send, say).
    using Work = std::function<BlogReport(BlogSender& sender, const std::atomic<bool>* cancel)>;
    void Run(Work work, std::function<void(BlogReport)> done);

    // Any other work on the worker with a result of its own (a page or feed fetch, say):
    // `done(result)` runs on the window's thread, as a job's report does. Cancel reaches
    // it through its flag like any job.
    template <typename Result>
    void RunFor(std::function<Result(const std::atomic<bool>* cancel)> work, std::function<void(Result)> done) {
        // The worker fills the result before it posts `done`, which alone reads it.
        auto result = std::make_shared<std::optional<Result>>();
        Run([work = std::move(work), result](BlogSender&, const std::atomic<bool>* cancel) {
                result->emplace(work(cancel));
                return BlogReport{};
            },
            [done = std::move(done), result](BlogReport) { done(std::move(**result)); });
    }

private:
    struct Queued {
        Work work;
        std::function<void(BlogReport)> done;
        std::shared_ptr<std::atomic<bool>> cancel;  // one flag per job, never reused
    };
    void Serve();

    PostToWindow post_;
    int maxJobs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> queue_;                      // waiting to be sent
    std::shared_ptr<std::atomic<bool>> current_;    // the job being sent, if any
    bool quit_ = false;
    std::thread worker_;  // last: started once everything above is ready
};

}  // namespace corvalle
