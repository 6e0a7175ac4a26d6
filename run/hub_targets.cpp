// The WebSub hubs the blog's feed names, each told that the feed (its self link, else
// the URL it was read from) has news. Two blogs of one run with one feed tell a hub once.
#include "announce_target.h"

#include "websub.h"

namespace corvalle {

namespace {

class HubPublishTarget : public AnnounceTarget {
public:
    HubPublishTarget(TargetKey key, std::string topic) : AnnounceTarget(TargetKind::WebSub, std::move(key)), topic_(std::move(topic)) {}

    std::string RunKey() const { return key().address + " " + topic_; }

    TargetStep Begin(BlogScope&) override { return TargetStep::Exchange(MakeHubPublishRequest(key().address, topic_)); }

    TargetStep Answered(BlogScope& scope, const ExchangeResult& done) override {
        PingResult result = JudgeHubAnswer(done.outcome, done.body, scope.About(key().address));
        if (result.status == PingStatus::Ok && scope.memory) scope.memory->published.insert(RunKey());
        return TargetStep::End(std::move(result));
    }

private:
    std::string topic_;
};

}  // namespace

void AddHubTargets(BlogScope& scope, Targets& targets) {
    if (scope.feedUrl.empty()) return;
    const bool read = scope.fresh && *scope.fresh && !scope.fresh->notModified;
    const std::vector<std::string>& hubs = read ? scope.fresh->feed.hubs : scope.blog.entry.hubs;
    const std::string& self = read ? scope.fresh->feed.self : scope.blog.entry.self;
    const std::string& topic = self.empty() ? scope.feedUrl : self;
    for (const std::string& hub : hubs) {
        auto target = std::make_unique<HubPublishTarget>(HubTarget(hub), topic);
        if (!scope.Wanted(target->key()) || (scope.memory && scope.memory->published.count(target->RunKey()))) continue;
        targets.push_back(std::move(target));
    }
}

}  // namespace corvalle
