/*
 * Works out, for one blog, what each announce target still has to send and when it may send it.
 * NewsFor merges a fresh feed read into the stored items, or else uses the stored ones as they
 * are. It records the nearest scheduled date and the newest past date. Then, for every key from
 * TargetsOf, it lists the pending item ids and a wait time. FeedNotes turns what the merge dropped
 * or ignored into notes people can read.
 */
#include "news.h"

#include "hub_limit.h"
#include "indexnow.h"
#include "indexnow_key.h"
#include "post_accounts.h"

#include <algorithm>
#include <unordered_set>

namespace corvalle {

namespace {

// A read counts only when it succeeded and was not answered as unchanged; the optional overload
// also needs a read to exist.
bool Read(const FeedFetch& read) { return read && !read.notModified; }
bool Read(const std::optional<FeedFetch>& read) { return read && Read(*read); }

}  // namespace

std::vector<std::string> FeedNotes(const MergedItems& merged, std::size_t ignoredHubs) {
    std::vector<std::string> notes;
    // Singular or plural by count: 1 gives "1 entry", 3 gives "3 entries".
    auto entries = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " entry" : " entries"); };
    if (merged.tooLong > 0)
        notes.push_back(entries(merged.tooLong) + " of its feed " + (merged.tooLong == 1 ? "has" : "have") +
                        " an id or link longer than " + std::to_string(kMaxItemTextBytes) +
                        " bytes, so not stored or announced (the first begins '" + merged.firstTooLong + "')");
    if (merged.leftOut > 0)
        notes.push_back("its feed lists more than " + std::to_string(kMaxKeptItems) + " entries: the newest " +
                        std::to_string(kMaxKeptItems) + " are kept, " + entries(merged.leftOut) + " left out");
    if (ignoredHubs > 0)
        notes.push_back(std::to_string(ignoredHubs) + (ignoredHubs == 1 ? " hub" : " hubs") + " of its feed ignored: at most " +
                        std::to_string(kMaxHubs) + " are used, http and https only");
    return notes;
}

std::vector<std::string> FeedNotes(const AnnounceBlog& entry, const FeedFetch& read, std::int64_t now) {
    if (!Read(read)) return {};
    return FeedNotes(MergeItems(AnnounceState::From(entry.state).items, read.feed.items, now), read.feed.ignoredHubs);
}

bool BlogNews::anyDue() const {
    return std::any_of(targets.begin(), targets.end(), [](const TargetNews& t) { return t.due(); });
}

bool BlogNews::anyPending() const {
    return std::any_of(targets.begin(), targets.end(), [](const TargetNews& t) { return !t.pending.empty(); });
}

// Keys come in this order: XML-RPC servers, then hubs, then the IndexNow endpoint when the key
// passes IsIndexNowKey, then accounts. Hubs and accounts are added only for a blog with a feed.
// Hubs come from a fresh read when there is one, else from the stored entry.
std::vector<TargetKey> TargetsOf(const AnnounceBlog& entry, const AnnounceSettings& settings,
                                 const std::vector<std::string>& servers, const std::optional<FeedFetch>& read,
                                 const std::vector<SocialAccount>& accounts) {
    std::vector<TargetKey> targets;
    for (const std::string& server : servers) targets.push_back(XmlRpcTarget(server));
    const bool hasFeed = entry.feedSource != FeedSource::None && !entry.feed.empty();
    if (hasFeed)
        for (const std::string& hub : Read(read) ? read->feed.hubs : entry.hubs) targets.push_back(HubTarget(hub));
    if (IsIndexNowKey(entry.indexNowKey)) targets.push_back(IndexNowTarget(settings.indexNowEndpoint));
    if (hasFeed)
        for (const SocialAccount& account : accounts) targets.push_back(AccountTarget(account));
    return targets;
}

BlogNews NewsFor(const AnnounceBlog& entry, const AnnounceSettings& settings, const std::string& siteUtf8,
                 const std::vector<std::string>& servers, const std::optional<FeedFetch>& read, std::int64_t now,
                 int minIntervalMinutes, const std::vector<SocialAccount>& accounts) {
    const AnnounceState state = AnnounceState::From(entry.state);
    BlogNews news;
    // A first read: every item is new to every target, and is announced once.
    if (Read(read)) {
        MergedItems merged = MergeItems(state.items, read->feed.items, now);
        news.notes = FeedNotes(merged, read->feed.ignoredHubs);
        news.items = std::move(merged.items);
    } else {
        news.items = state.items;
    }
    // Items that are not present are skipped, and an undated item sets neither bound; scheduled
    // becomes the earliest future date and newest the latest date not after now.
    for (const StoredItem& item : news.items) {
        if (!item.present()) continue;
        if (item.date && *item.date > now) {
            news.scheduled = std::min(news.scheduled.value_or(*item.date), *item.date);
        } else if (item.date) {
            news.newest = std::max(news.newest.value_or(*item.date), *item.date);
        }
    }
    const TargetKey indexNow = IndexNowTarget(settings.indexNowEndpoint);
    const std::unordered_set<std::string> submitted(state.submitted.begin(), state.submitted.end());
    const KeyLocationScope keyScope(IndexNowKeyLocation(siteUtf8, entry.indexNowKey, entry.indexNowKeyLocation));
    for (const TargetKey& target : TargetsOf(entry, settings, servers, read, accounts)) {
        const std::string stored = target.Stored();
        TargetNews t{target, {}, std::nullopt};
        // Only a social target can be held back by a pending baseline, and it then gets no pending
        // items at all.
        const bool baselinePending = target.social() && std::find(state.baselinePending.begin(),
                                                                  state.baselinePending.end(), stored) !=
                                                            state.baselinePending.end();
        for (const StoredItem& item : news.items) {
            if (!item.present() || (item.date && *item.date > now)) continue;
            // An item already taken by this target, under its stored key, is not pending for it.
            if (item.taken.count(stored)) continue;
            if (target.social() && (item.givenUp || baselinePending)) continue;
            if (target == indexNow && item.givenUp) continue;
            // For IndexNow an item counts only if it has a link that was not yet submitted and
            // lies within the key location's scope.
            if (target == indexNow) {
                const bool sendable = !item.link.empty() && !submitted.count(item.link) && keyScope.Covers(item.link);
                if (!sendable) continue;
            }
            t.pending.push_back(item.id);
        }
        // A time stored later than now (a clock set back) counts as long past.
        if (auto last = state.lastOk.find(stored); last != state.lastOk.end() && last->second <= now) {
            // Example: last ok at 1000 with a 5-minute interval gives until = 1300. At now = 1200
            // the target waits until 1300; at now = 1300 it no longer waits.
            const std::int64_t until = last->second + std::int64_t{minIntervalMinutes} * 60;
            if (until > now) t.waitsUntil = until;
        }
        // A network's wait stored more than a day ahead comes from a clock set back: it is over.
        if (auto wait = state.waits.find(stored);
            wait != state.waits.end() && wait->second > now && wait->second - now <= kLongestWaitSeconds)
        {
            // networkWait is true when the network's wait reaches at least as far as the interval
            // wait, or stands alone. An interval wait until 1300 and a network wait until 1500
            // give waitsUntil 1500 with networkWait true.
            t.networkWait = !t.waitsUntil || *t.waitsUntil <= wait->second;
            t.waitsUntil = std::max(t.waitsUntil.value_or(wait->second), wait->second);
        }
        news.targets.push_back(std::move(t));
    }
    return news;
}

}  // namespace corvalle
