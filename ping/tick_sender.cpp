/*
 * Sends one tick's pings to one server after another, and runs that on a single worker thread for
 * the window. Start waits until the previous job has ended, then puts the new job in the one slot.
 * Work takes it and sends without holding the lock. It then posts done with the result to the
 * window through post_ and clears busy_, so Join and the next Start may go on.
 */
#include "tick_sender.h"

#include "codepage.h"
#include "ping_request.h"

namespace corvalle {

// Returns true only when no cancel was seen. A Cancelled outcome stops at once without logging,
// while every other outcome is appended to the log for its server.
bool SendTickJob(const TickJob& job, const std::atomic<bool>& cancel) {
    PingSubject subject{{}, Cp932ToUtf8(job.site), Cp932ToUtf8(job.title)};
    for (const std::string& server : job.servers) {
        if (cancel.load()) return false;
        std::string result;
        HttpOutcome outcome = SendPingWithOutcome(server, job.site, job.encodedTitle, result, &cancel);
        if (outcome.error == TransferError::Cancelled) return false;
        if (job.log) {
            subject.server = Cp932ToUtf8(server);
            job.log->Append(JudgeExchange(outcome, result, subject));
        }
    }
    return !cancel.load();
}

ThreadTickSender::ThreadTickSender(PostToWindow post) : post_(std::move(post)), worker_([this] { Work(); }) {}

// Quitting wins over a job still in the slot, which is dropped without its done being called.
ThreadTickSender::~ThreadTickSender() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        cancel_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void ThreadTickSender::Start(TickJob job, std::function<void(bool)> done) {
    Join();  // a cancelled tick's sends end within a second
    {
        std::lock_guard lock(mutex_);
        cancel_ = false;
        job_.emplace(std::move(job), std::move(done));
    }
    changed_.notify_all();
}

void ThreadTickSender::Cancel() { cancel_ = true; }

void ThreadTickSender::Join() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_ && !job_; });
}

void ThreadTickSender::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || job_; });
        if (quit_) return;
        auto [job, done] = std::move(*job_);
        job_.reset();
        busy_ = true;
        lock.unlock();
        const bool everyServer = SendTickJob(job, cancel_);
        post_([done = std::move(done), everyServer] { done(everyServer); });
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace corvalle
