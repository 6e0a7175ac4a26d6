// The ping servers: each server of the run hears of the blog by
// weblogUpdates.extendedPing with the feed when the blog has one and the settings allow
// it, falling back to the classic weblogUpdates.ping when the server refuses it; else by
// the classic ping alone.
#include "announce_target.h"

#include "ping_request.h"

namespace corvalle {

namespace {

PingResult Judged(TargetKind kind, BlogScope& scope, const std::string& server, const HttpOutcome& outcome,
                  std::string_view body) {
    PingResult result = JudgeExchange(outcome, body, scope.About(server));
    result.kind = kind;
    result.detail = DetailText(result);
    return result;
}

class PingTarget : public AnnounceTarget {
public:
    PingTarget(std::size_t server, TargetKey key, bool extended)
        : AnnounceTarget(extended ? TargetKind::ExtendedPing : TargetKind::Ping, std::move(key)), server_(server) {}

    TargetStep Begin(BlogScope& scope) override {
        const UrlParts& server = scope.servers.parsed[server_];
        PingRequest ping = kind() == TargetKind::ExtendedPing
                               ? MakeExtendedPingRequest(server, scope.blog.site, scope.titleUtf8(), scope.feedUrl)
                               : MakePingRequest(server, scope.blog.site, scope.encodedTitle);
        if (!ping.request) return TargetStep::End(Judged(kind(), scope, key().address, ping.refusal, {}));
        return TargetStep::Exchange(std::move(*ping.request));
    }

    TargetStep Answered(BlogScope& scope, const ExchangeResult& done) override {
        if (kind() == TargetKind::Ping || refused_) return ClassicAnswered(scope, done);
        PingResult result = Judged(TargetKind::ExtendedPing, scope, key().address, done.outcome, done.body);
        // A refusal (a fault, flerror true, an HTTP error, no XML-RPC answer) is followed
        // by the classic ping; a failed exchange is not retried.
        if (result.status == PingStatus::Fault && !scope.Cancelled()) {
            PingRequest ping = MakePingRequest(scope.servers.parsed[server_], scope.blog.site, scope.encodedTitle);
            if (ping.request) {
                refused_ = *result.failure;
                return TargetStep::Exchange(std::move(*ping.request));
            }
        }
        return TargetStep::End(std::move(result));
    }

private:
    TargetStep ClassicAnswered(BlogScope& scope, const ExchangeResult& done) {
        PingResult result = JudgeExchange(done.outcome, done.body, scope.About(key().address));
        result.kind = TargetKind::Ping;
        result.fallbackFrom = refused_;
        result.detail = DetailText(result);
        return TargetStep::End(std::move(result));
    }

    std::size_t server_;             // its index in the run's servers
    std::optional<Failure> refused_;  // extendedPing's refusal, once the classic ping follows it
};

}  // namespace

void AddPingTargets(BlogScope& scope, Targets& targets) {
    const bool extended = !scope.feedUrl.empty() && scope.blog.settings.extendedPing;
    for (std::size_t s = 0; s < scope.servers.size(); ++s) {
        TargetKey key = XmlRpcTarget(scope.servers.names[s]);
        if (scope.Wanted(key)) targets.push_back(std::make_unique<PingTarget>(s, std::move(key), extended));
    }
}

}  // namespace corvalle
