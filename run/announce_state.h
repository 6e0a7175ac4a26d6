// What a blog's announcements keep in its announce.json entry, under "state" (beside
// the finding's "discovery_tried"):
//
//   "feed":     {"url": final URL, "etag": ..., "last_modified": ...}   as last received
//   "items":    [{"id", "link", "date", "taken": {TARGET: time},       the feed's items,
//                 "absent_since": time, "seen": time,                and those gone from it;
//                 "live": time, "given_up": time}]                   when its page first
//                                                                    answered 200, or was
//                                                                    given up for people
//   "baseline_pending": [TARGET]   accounts attached before the feed was ever read
//   "waits":    {TARGET: time}     an account's network asked it to wait (429) until then
//   "indexnow": {"checked": key location, "submitted": [URL], "wait_until": time,
//                "wait_for": the endpoint that asked for the wait}
//   "targets":  {TARGET: {"last_ok": time}}                            per target
//
// Times are UTC, "2026-12-12T17:40:00Z". A TARGET is a kind and an address:
// "xmlrpc URL", "websub URL", "indexnow URL", "mastodon ACCOUNT", "bluesky ACCOUNT".
#pragma once

#include "announce_file.h"
#include "feed.h"
#include "feed_fetch.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvalle {

// The bounds of a blog's record, so that no feed can grow "announce.json" without end.
inline constexpr std::size_t kMaxItemTextBytes = 2048;  // an item's id or link; longer ones are ignored
inline constexpr std::size_t kMaxKeptItems = 1000;      // items kept per blog, those gone from the feed included
inline constexpr std::size_t kMaxSubmittedUrls = 1000;  // URLs IndexNow took, per blog
// An item gone from the feed keeps the record of the targets that took it this long, so
// that it is not announced again when it comes back (a cache serving a stale copy).
inline constexpr std::int64_t kForgetGoneItemSeconds = 30 * 24 * 60 * 60;

// A target of a blog's announcement: its kind and its address (UTF-8). The entry's
// records are keyed by its stored form (`Stored()`); the feed read is no target of
// those records and is never stored.
struct TargetKey {
    enum class Type { XmlRpc, WebSub, IndexNow, Feed, Mastodon, Bluesky };
    Type type = Type::XmlRpc;
    std::string address;

    // "xmlrpc URL", "websub URL", "indexnow URL", "mastodon NAME", "bluesky NAME" ("feed
    // URL" for the read).
    std::string Stored() const;
    // An account on a people's network: it posts each item once, rather than taking the blog.
    bool social() const { return type == Type::Mastodon || type == Type::Bluesky; }
    bool operator==(const TargetKey&) const = default;
};
TargetKey XmlRpcTarget(const std::string& serverUtf8);
TargetKey HubTarget(const std::string& hubUtf8);
TargetKey IndexNowTarget(const std::string& endpoint);
TargetKey MastodonTarget(const std::string& account);
TargetKey BlueskyTarget(const std::string& account);

// An item's page that has not answered 200 this long after the item was first seen is
// given up for people and IndexNow.
inline constexpr std::int64_t kGiveUpPageSeconds = 2 * 24 * 60 * 60;
// A network's request to wait (a 429) is never kept longer than this.
inline constexpr std::int64_t kLongestWaitSeconds = 24 * 60 * 60;

struct StoredItem {
    std::string id, link;
    std::optional<std::int64_t> date;
    std::map<std::string, std::int64_t> taken;  // stored target → when it took the blog with this item
    // Set while the item is not in the feed: when a read first found it gone.
    std::optional<std::int64_t> absentSince;
    std::optional<std::int64_t> seen;     // when a read first listed it
    std::optional<std::int64_t> live;     // when its page first answered 200
    std::optional<std::int64_t> givenUp;  // when it was given up for people and IndexNow
    bool present() const { return !absentSince; }
};

struct AnnounceState {
    std::string feedUrl;  // where the feed last answered from
    FeedValidators validators;
    bool hasItems = false;  // the feed was read at least once
    std::vector<StoredItem> items;
    std::string indexNowChecked;  // the key location that last answered the key
    std::vector<std::string> submitted;
    std::optional<std::int64_t> indexNowWaitUntil;
    std::string indexNowWaitFor;  // the endpoint that asked for the wait; empty when not known
    std::map<std::string, std::int64_t> lastOk;  // stored target → when it last took the blog
    // Accounts attached while no item was known: the first read's items are their baseline.
    std::vector<std::string> baselinePending;
    std::map<std::string, std::int64_t> waits;  // stored account target → rate limited until

    static AnnounceState From(const nlohmann::json& state);
    // Writes these keys into `state`, keeping every other key as it is.
    void Into(nlohmann::json& state) const;
};

// What one announcement of a blog leaves to record.
struct AnnounceUpdate {
    std::int64_t now = 0;
    std::optional<FeedFetch> feedRead;  // a read of the feed (ok or not modified)
    std::vector<TargetKey> took;        // targets that took the blog
    std::vector<std::string> submitted;  // URLs IndexNow took
    // URLs IndexNow would take that did not fit in the submission: their items stay
    // pending for it, though it took the blog.
    std::vector<std::string> indexNowLeft;
    bool keyChecked = false;            // the key location answered the key
    bool keyRefused = false;            // the endpoint said the key is not valid: check it again
    std::optional<std::int64_t> indexNowWaitUntil;
    std::string indexNowWaitFor;  // the endpoint that asked for the wait
    std::string keyLocation;
    // People's networks: the items each account posted (stored target, item id), the
    // items whose page answered 200, and those given up.
    std::vector<std::pair<std::string, std::string>> posted;
    std::vector<std::pair<std::string, std::int64_t>> waits;  // stored account target, until
    std::vector<std::string> live;
    std::vector<std::string> givenUp;
};

// Records `update` in the entry: the feed's validators, items and links, the items each
// target took (every item not dated after `now`, for IndexNow but those it left for
// later; for an account only those it posted), IndexNow's record, and the time each
// target last took the blog. Stored times later than `now` (a clock set back) count as past.
void ApplyUpdate(AnnounceBlog& entry, const AnnounceUpdate& update);

// An account's baseline: the items present now (none dated later: a scheduled post is
// news when its time comes) count as taken by `target` (a stored account target) and
// are never posted. While no read of the feed is known, the
// account waits for the first one instead (`baselinePending`).
void TakeBaseline(AnnounceState& state, const std::string& target, std::int64_t now);

// The items of a fresh read at `now` merged with those kept: the feed's items in its
// order, with the marks of the targets that took them, then the kept items the read no
// longer lists (marked absent; forgotten kForgetGoneItemSeconds after they went). Items
// whose id or link is longer than kMaxItemTextBytes are left out. Of a read listing more
// than kMaxKeptItems items, the newest are kept (by date; undated ones count as older,
// in feed order); then the items gone the longest go first until kMaxKeptItems remain.
struct MergedItems {
    std::vector<StoredItem> items;
    std::size_t tooLong = 0;     // items of the read with an id or link too long
    std::string firstTooLong;    // the first of them's id or link, cut to 80 bytes
    std::size_t leftOut = 0;     // items of the read beyond the newest kMaxKeptItems
};
MergedItems MergeItems(const std::vector<StoredItem>& kept, const std::vector<FeedItem>& fresh, std::int64_t now);

}  // namespace corvalle
