#include "tick_sender.h"

#include "codepage.h"
#include "ping_request.h"

namespace corvalle {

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

ThreadTickSender::ThreadTickSender(PostToWindow post) : post_(std::move(post)) {}

ThreadTickSender::~ThreadTickSender() {
    Cancel();
    Join();
}

void ThreadTickSender::Start(TickJob job, std::function<void(bool)> done) {
    Join();  // a cancelled tick's worker ends within a second
    cancel_ = false;
    worker_ = std::thread([this, job = std::move(job), done = std::move(done)]() mutable {
        const bool everyServer = SendTickJob(job, cancel_);
        post_([done = std::move(done), everyServer] { done(everyServer); });
    });
}

void ThreadTickSender::Cancel() { cancel_ = true; }

void ThreadTickSender::Join() {
    if (worker_.joinable()) worker_.join();
}

}  // namespace corvalle
