#include "blog_sender.h"

#include "announce_target.h"

namespace corvalle {

BlogSender::BlogSender(int maxJobs) : exchanges_(maxJobs) {}

namespace {

// One blog's announcement while it goes on: its targets, the exchanges in flight, and
// each target's line once it has one.
class Announcement {
public:
    Announcement(const PingServers& servers, const BlogToSend& blog, const SendOptions& options, RunLogWriter* log,
                 RunMemory* memory, const BlogSender::ResultCallback& onResult)
        : scope_(servers, blog, options, memory), log_(log), onResult_(onResult) {}

    // The first exchanges: every kind that needs no feed, and the others too when the
    // feed is known without a read.
    std::vector<HttpRequest> Start() {
        std::vector<HttpRequest> requests;
        bool reading = false;
        for (const TargetKindEntry& kind : TargetKinds())
            if (kind.when == TargetKindEntry::When::AtOnce) reading |= Add(kind, requests);
        if (!reading) AddFeedKnown(requests);
        return requests;
    }

    // An exchange has ended; follow-ups go into `more`.
    void Done(std::size_t request, const ExchangeResult& done, std::vector<HttpRequest>& more) {
        const std::size_t slot = slotOf_[request];
        if (done.outcome.error == TransferError::Cancelled) cancelled_ = true;
        TargetStep step = targets_[slot]->Answered(scope_, done);
        if (!step.request && targets_[slot]->kind() == TargetKind::Feed && !scope_.Cancelled()) AddFeedKnown(more);
        Continue(slot, std::move(step), more);
    }

    BlogReport Finish() {
        BlogReport report;
        report.targets.reserve(targets_.size());
        for (std::size_t slot = 0; slot < targets_.size(); ++slot) {
            const TargetKey& key = targets_[slot]->key();
            if (lines_[slot].status == PingStatus::Ok && targets_[slot]->kind() != TargetKind::Feed)
                scope_.update.took.push_back(key);
            report.targets.push_back(key);
        }
        report.results = std::move(lines_);
        report.notes = std::move(scope_.notes);
        report.cancelled = cancelled_;
        report.update = std::move(scope_.update);
        return report;
    }

private:
    // Makes the kind's targets and begins each; true when one of them reads the feed.
    bool Add(const TargetKindEntry& kind, std::vector<HttpRequest>& requests) {
        const std::size_t first = targets_.size();
        kind.addTargets(scope_, targets_);
        bool reading = false;
        for (std::size_t slot = first; slot < targets_.size(); ++slot) {
            AnnounceTarget& target = *targets_[slot];
            PingResult placeholder;
            placeholder.kind = target.kind();
            placeholder.server = target.key().address;
            lines_.push_back(std::move(placeholder));
            ended_.push_back(false);
            reading |= target.kind() == TargetKind::Feed;
        }
        for (std::size_t slot = first; slot < targets_.size(); ++slot)
            Continue(slot, targets_[slot]->Begin(scope_), requests);
        return reading;
    }

    void AddFeedKnown(std::vector<HttpRequest>& requests) {
        for (const TargetKindEntry& kind : TargetKinds())
            if (kind.when == TargetKindEntry::When::FeedKnown) Add(kind, requests);
    }

    // Every exchange goes through here, follow-ups included, so the run's limit holds for each.
    void Continue(std::size_t slot, TargetStep step, std::vector<HttpRequest>& requests) {
        if (!step.request) return End(slot, std::move(step.line));
        HttpRequest& request = *step.request;
        request.cancel = scope_.options.cancel;
        scope_.options.timeLimit.Bound(request);
        requests.push_back(std::move(request));
        slotOf_.push_back(slot);
    }

    void End(std::size_t slot, PingResult line) {
        lines_[slot] = std::move(line);
        ended_[slot] = true;
        if (onResult_) onResult_(slot, lines_[slot]);
        for (; logged_ < ended_.size() && ended_[logged_]; ++logged_)
            if (log_) log_->Append(lines_[logged_]);
    }

    BlogScope scope_;
    RunLogWriter* log_;
    const BlogSender::ResultCallback& onResult_;
    Targets targets_;
    std::vector<PingResult> lines_;  // one per target: its line, once it has one
    std::vector<bool> ended_;
    std::size_t logged_ = 0;            // targets before this one are in the log
    std::vector<std::size_t> slotOf_;  // each request's target
    bool cancelled_ = false;
};

}  // namespace

BlogReport BlogSender::Send(const PingServers& servers, const BlogToSend& blog, const SendOptions& options,
                            RunLogWriter* log, RunMemory* memory, const ResultCallback& onResult) {
    Announcement announcement(servers, blog, options, log, memory, onResult);
    exchanges_.RunChained(announcement.Start(), [&](std::size_t i, const ExchangeResult& done, std::vector<HttpRequest>& more) {
        announcement.Done(i, done, more);
    });
    return announcement.Finish();
}

}  // namespace corvalle
