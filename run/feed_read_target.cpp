// The feed read: the blog's feed fetched, conditionally, so the kinds that tell what the
// feed names (hubs, IndexNow) know it. A feed read earlier (before the send, or for
// another blog of the run that names the same feed) is not read again.
#include "announce_target.h"

#include "failure_from.h"
#include "feed_fetch.h"

namespace corvalle {

namespace {

class FeedReadTarget : public AnnounceTarget {
public:
    explicit FeedReadTarget(const std::string& feedUrl) : AnnounceTarget(TargetKind::Feed, {TargetKey::Type::Feed, feedUrl}) {}

    TargetStep Begin(BlogScope& scope) override {
        return TargetStep::Exchange(MakeFeedRequest(scope.feedUrl, scope.state.validators));
    }

    TargetStep Answered(BlogScope& scope, const ExchangeResult& done) override {
        FeedFetch read = JudgeFeedExchange(done, scope.state.validators);
        const long status = done.outcome.status;
        const PingSubject& about = scope.About(key().address);
        if (!read)
            return TargetStep::End(FailedLine(read.error == FeedError::Transfer ? PingStatus::Error : PingStatus::Fault,
                                              TargetKind::Feed, about, status, FeedFailure(read)));
        const OkFacts facts = read.notModified ? OkFacts{OkNote::FeedUnchanged, {}, 0, 0, {}}
                                               : OkFacts{OkNote::FeedRead, {}, static_cast<long>(read.feed.items.size()),
                                                         static_cast<long>(read.feed.hubs.size()), {}};
        PingResult line = OkLine(TargetKind::Feed, about, status, facts);
        if (scope.memory) scope.memory->feeds[scope.feedUrl] = read;
        scope.update.feedRead = read;
        scope.fresh = std::move(read);
        return TargetStep::End(std::move(line));
    }
};

}  // namespace

void AddFeedReadTarget(BlogScope& scope, Targets& targets) {
    std::optional<FeedFetch> known = scope.blog.feedRead;
    if (!known && scope.memory && !scope.feedUrl.empty()) {
        if (auto it = scope.memory->feeds.find(scope.feedUrl); it != scope.memory->feeds.end()) known = it->second;
    }
    if (known) {
        scope.update.feedRead = known;
        scope.fresh = std::move(known);
    } else if (!scope.feedUrl.empty() && scope.blog.readFeed) {
        targets.push_back(std::make_unique<FeedReadTarget>(scope.feedUrl));
    }
}

}  // namespace corvalle
