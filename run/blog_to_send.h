// What one blog's announcement is given: the run's ping servers, the blog and what is
// known of it, what the run's blogs share, and the limits every exchange is held to.
#pragma once

#include "announce_file.h"
#include "announce_settings.h"
#include "announce_state.h"
#include "feed_fetch.h"
#include "http_client.h"
#include "run_time_limit.h"
#include "social_account.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvalle {

class CredentialStore;

// The ping servers of one run as read from "ping.txt", each URL parsed once.
struct PingServers {
    std::vector<std::string> urls;   // CP932, in file order
    std::vector<std::string> names;  // the same in UTF-8, as results and the log name them
    std::vector<UrlParts> parsed;

    explicit PingServers(std::vector<std::string> cp932Urls = {});
    std::size_t size() const { return urls.size(); }
    bool empty() const { return urls.empty(); }
};

// What the blogs of one run share: two blogs with one feed have it read once, and its
// URLs go to IndexNow and its hubs hear of it once.
struct RunMemory {
    std::map<std::string, FeedFetch> feeds;  // by the feed URL a blog names
    std::set<std::string> submitted;         // URLs IndexNow took
    std::set<std::string> published;         // "hub topic" pairs a hub took
    std::map<std::string, std::int64_t> waits;  // accounts (stored target) rate limited in this run, until
};

struct BlogToSend {
    std::string site, title;  // CP932, as stored
    AnnounceBlog entry;        // what announce.json knows of the blog; empty when nothing
    AnnounceSettings settings;
    std::int64_t now = 0;  // seconds since 1970, UTC
    // A read of the feed made before the send; without one, a blog with a feed has it
    // read during the send (its hubs and IndexNow wait for that, its pings do not),
    // unless `readFeed` is false (the stored hubs and entries are used then).
    std::optional<FeedFetch> feedRead;
    bool readFeed = true;
    // The accounts the blog posts to: those of entry.postTo that announce.json sets up.
    std::vector<SocialAccount> accounts;
    // When set, only the targets it wants are sent to (a run that announces news only).
    std::function<bool(const TargetKey& target)> wanted;
};

// A blog as stored (CP932), with nothing known of it beyond the blog file.
inline BlogToSend Blog(std::string site, std::string title) {
    BlogToSend blog;
    blog.site = std::move(site);
    blog.title = std::move(title);
    return blog;
}

struct SendOptions {
    // Every exchange of the send is held to it: pings and their fallback, the feed read,
    // hubs, IndexNow's key file and submission, and a look at the site page.
    RunTimeLimit timeLimit = {};
    // Raising it ends the exchanges within a fraction of a second; each comes back as an
    // error "cancelled", and exchanges not yet started are not made.
    const std::atomic<bool>* cancel = nullptr;
    // Where accounts' secrets are read; the environment's store when not given.
    const CredentialStore* credentials = nullptr;
};

}  // namespace corvalle
