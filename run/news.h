// Whether a blog has news, target by target: an item is pending for a target while the
// target has not taken the blog since the item appeared, unless the item is dated in the
// future (a scheduled post waits for its time); IndexNow waits only for the URLs it can
// be sent. A target that took the blog less than the minimum interval ago waits too.
#pragma once

#include "announce_file.h"
#include "announce_state.h"
#include "feed_fetch.h"
#include "social_account.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalle {

struct TargetNews {
    TargetKey target;
    std::vector<std::string> pending;        // ids of the items it has not taken
    std::optional<std::int64_t> waitsUntil;  // the minimum interval holds it back until then
    bool networkWait = false;                // ... or rather its network's request to wait (a 429)
    bool due() const { return !pending.empty() && !waitsUntil; }
};

struct BlogNews {
    std::vector<TargetNews> targets;       // in the order a send has them
    std::vector<StoredItem> items;          // the feed's items as they now stand
    std::optional<std::int64_t> newest;     // the newest item not dated in the future
    std::optional<std::int64_t> scheduled;  // the earliest item dated in the future
    std::vector<std::string> notes;         // what this read brought that is not used (FeedNotes)
    bool anyDue() const;
    bool anyPending() const;
};

// The targets a blog is announced to: the servers (UTF-8), the hubs its feed names, and
// IndexNow when it has a key, and the accounts it posts to. `read` is this run's read of
// the feed (a 304 or a failed read leaves what was kept).
std::vector<TargetKey> TargetsOf(const AnnounceBlog& entry, const AnnounceSettings& settings,
                                 const std::vector<std::string>& servers, const std::optional<FeedFetch>& read,
                                 const std::vector<SocialAccount>& accounts = {});

// What a fresh read brought that the run does not use, one line each: items with an id
// or link too long, items beyond the newest kMaxKeptItems, hubs beyond kMaxHubs or not
// http(s). Told with each read that brings them (a feed that answers 304 tells nothing).
std::vector<std::string> FeedNotes(const MergedItems& merged, std::size_t ignoredHubs);
std::vector<std::string> FeedNotes(const AnnounceBlog& entry, const FeedFetch& read, std::int64_t now);

// The news of each target. Only items the feed lists can be news. `siteUtf8` names where IndexNow's key location is.
// An account's news is each item it has not posted and that was not given up; an
// account waiting for its baseline has none, and one its network asked to wait waits.
BlogNews NewsFor(const AnnounceBlog& entry, const AnnounceSettings& settings, const std::string& siteUtf8,
                 const std::vector<std::string>& servers, const std::optional<FeedFetch>& read, std::int64_t now,
                 int minIntervalMinutes, const std::vector<SocialAccount>& accounts = {});

}  // namespace corvalle
