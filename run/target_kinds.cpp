/*
 * Lists each target kind's adder with the When tag that says at which stage of a blog's run it is
 * called. It also builds BlogScope, the per-blog context those adders read. BlogScope converts the
 * CP932 site and title to UTF-8, parses the stored announce state, and leaves feedUrl empty when
 * the feed source is None. It gives credentials from the options or, lazily, from the environment.
 */
#include "announce_target.h"

#include "codepage.h"
#include "credential_store.h"
#include "title_encoding.h"

namespace corvalle {

// Each kind's targets for one blog, made in the kind's own file.
void AddFeedReadTarget(BlogScope& scope, Targets& targets);
void AddPingTargets(BlogScope& scope, Targets& targets);
void AddHubTargets(BlogScope& scope, Targets& targets);
void AddIndexNowTarget(BlogScope& scope, Targets& targets);
void AddSocialTargets(BlogScope& scope, Targets& targets);

// The array is static, so the span stays valid for the program's life; the adders are run in this
// order.
std::span<const TargetKindEntry> TargetKinds() {
    using When = TargetKindEntry::When;
    static constexpr TargetKindEntry kinds[] = {
        {When::AtOnce, AddFeedReadTarget},
        {When::AtOnce, AddPingTargets},
        {When::FeedKnown, AddHubTargets},
        {When::FeedKnown, AddIndexNowTarget},
        {When::FeedKnown, AddSocialTargets},
    };
    return kinds;
}

BlogScope::BlogScope(const PingServers& servers_, const BlogToSend& blog_, const SendOptions& options_,
                     RunMemory* memory_)
    : subject_{{}, Cp932ToUtf8(blog_.site), Cp932ToUtf8(blog_.title)}, servers(servers_), blog(blog_),
      options(options_), memory(memory_), state(AnnounceState::From(blog_.entry.state)),
      feedUrl(blog_.entry.feedSource == FeedSource::None ? std::string() : blog_.entry.feed),
      encodedTitle(UrlEncode(subject_.title.c_str())) {
    update.now = blog_.now;
}

BlogScope::~BlogScope() = default;

const CredentialStore& BlogScope::Credentials() {
    if (options.credentials) return *options.credentials;
    // The environment store is built on first use and kept for the scope's life.
    if (!environment_) environment_ = std::make_unique<CredentialStore>(CredentialStore::FromEnvironment());
    return *environment_;
}

// One shared subject is overwritten and returned, so a reference taken earlier now shows the new
// address.
const PingSubject& BlogScope::About(const std::string& address) {
    subject_.server = address;
    return subject_;
}

}  // namespace corvalle
