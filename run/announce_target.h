// One shape for every target a blog is announced to. A kind of target (the feed read,
// the ping servers, the hubs, IndexNow) is one file that makes the kind's targets for a
// blog; each target makes its request, judges the answer (making a follow-up request
// when it needs one) and records what it took in the blog's update. `BlogSender` fans
// out over every kind in `TargetKinds()`, so adding a kind is one file and one line there.
#pragma once

#include "announce_state.h"
#include "blog_to_send.h"
#include "http_client.h"
#include "ping_result.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvalle {

class CredentialStore;

// What every target of one blog's announcement shares while it goes on.
class BlogScope {
    PingSubject subject_;  // first: the members below are made from it
    std::unique_ptr<CredentialStore> environment_;

public:
    BlogScope(const PingServers& servers, const BlogToSend& blog, const SendOptions& options, RunMemory* memory);
    ~BlogScope();
    BlogScope(const BlogScope&) = delete;
    BlogScope& operator=(const BlogScope&) = delete;

    const PingServers& servers;
    const BlogToSend& blog;
    const SendOptions& options;
    RunMemory* memory;                   // what the run's blogs share; may be null
    const AnnounceState state;           // the blog's stored state, as the send began
    const std::string feedUrl;           // the feed the blog names; empty when none
    const std::string encodedTitle;      // the classic ping's title, converted once
    std::optional<FeedFetch> fresh;      // the feed as read, once it is known
    AnnounceUpdate update;               // what the blog's entry is to record
    std::vector<std::string> notes;      // what was not sent and why

    bool Wanted(const TargetKey& target) const { return !blog.wanted || blog.wanted(target); }
    bool Cancelled() const { return options.cancel && options.cancel->load(); }
    const std::string& siteUtf8() const { return subject_.site; }
    const std::string& titleUtf8() const { return subject_.title; }
    // Where accounts' secrets are read: the options', else the environment's, made once.
    const CredentialStore& Credentials();
    // The blog (site and title in UTF-8) as told to `address`, for a judgement's line.
    const PingSubject& About(const std::string& address);
};

// What a target does next: make an exchange, or end with its line.
struct TargetStep {
    std::optional<HttpRequest> request;
    PingResult line;  // when there is no request

    static TargetStep Exchange(HttpRequest request) { return {std::move(request), {}}; }
    static TargetStep End(PingResult line) { return {std::nullopt, std::move(line)}; }
};

class AnnounceTarget {
public:
    AnnounceTarget(TargetKind kind, TargetKey key) : kind_(kind), key_(std::move(key)) {}
    virtual ~AnnounceTarget() = default;
    AnnounceTarget(const AnnounceTarget&) = delete;
    AnnounceTarget& operator=(const AnnounceTarget&) = delete;

    TargetKind kind() const { return kind_; }
    const TargetKey& key() const { return key_; }

    // The target's first exchange, or its line when none can be made.
    virtual TargetStep Begin(BlogScope& scope) = 0;
    // The answer to its last request: a follow-up exchange, or its line.
    virtual TargetStep Answered(BlogScope& scope, const ExchangeResult& done) = 0;

private:
    TargetKind kind_;
    TargetKey key_;
};

using Targets = std::vector<std::unique_ptr<AnnounceTarget>>;

// A kind of target. Kinds `AtOnce` make their targets when the send begins; kinds
// `FeedKnown` once the blog's feed is known (read by a target of kind Feed, or known
// before), since they tell what the feed names.
struct TargetKindEntry {
    enum class When { AtOnce, FeedKnown };
    When when;
    void (*addTargets)(BlogScope& scope, Targets& targets);
};

// Every kind, in the order a blog's lines are reported: the feed read, the ping servers,
// the hubs, IndexNow, the accounts on people's networks.
std::span<const TargetKindEntry> TargetKinds();

}  // namespace corvalle
