/*
 * Turns a blog's "state" JSON into an AnnounceState and back, and folds what a run learned into
 * it. From reads leniently: a key of the wrong type or a date that does not parse is treated as
 * absent. Into writes each section only when it has something and erases it otherwise, leaving
 * keys it does not know in place. MergeItems joins a fresh feed read with the kept items under
 * kMaxKeptItems. ApplyUpdate runs From, that merge, baselines, takes, waits and IndexNow
 * bookkeeping, then Into on the same entry.
 */
#include "announce_state.h"

#include "feed_date.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace corvalle {

namespace {

using Json = nlohmann::json;

// Nothing when the key is missing, is not a string, or holds a date ParseW3cDate does not accept.
std::optional<std::int64_t> Time(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return ParseW3cDate(it->get<std::string>());
}

std::string Text(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing or non-object key yields a static empty object, so lookups can chain without checks
// and the reference stays valid.
const Json& Object(const Json& parent, const char* key) {
    static const Json kEmpty = Json::object();
    auto it = parent.find(key);
    return it != parent.end() && it->is_object() ? *it : kEmpty;
}

// TARGET → time, from {TARGET: time} or {TARGET: {"last_ok": time}}.
std::map<std::string, std::int64_t> Times(const Json& object) {
    // Both the plain and the {"last_ok": time} form are read. An entry of another type or with a
    // bad date is left out, so the next Into drops it.
    std::map<std::string, std::int64_t> times;
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::optional<std::int64_t> at;
        if (it->is_string())
            at = ParseW3cDate(it->get<std::string>());
        else if (it->is_object())
            at = Time(*it, "last_ok");
        if (at) times[it.key()] = *at;
    }
    return times;
}

}  // namespace

std::string TargetKey::Stored() const {
    switch (type) {
        case Type::XmlRpc: break;
        case Type::WebSub: return "websub " + address;
        case Type::IndexNow: return "indexnow " + address;
        case Type::Feed: return "feed " + address;
        case Type::Mastodon: return "mastodon " + address;
        case Type::Bluesky: return "bluesky " + address;
    }
    return "xmlrpc " + address;
}

TargetKey XmlRpcTarget(const std::string& serverUtf8) { return {TargetKey::Type::XmlRpc, serverUtf8}; }
TargetKey HubTarget(const std::string& hubUtf8) { return {TargetKey::Type::WebSub, hubUtf8}; }
TargetKey IndexNowTarget(const std::string& endpoint) { return {TargetKey::Type::IndexNow, endpoint}; }
TargetKey MastodonTarget(const std::string& account) { return {TargetKey::Type::Mastodon, account}; }
TargetKey BlueskyTarget(const std::string& account) { return {TargetKey::Type::Bluesky, account}; }

AnnounceState AnnounceState::From(const Json& state) {
    AnnounceState s;
    // Anything but an object gives a default state with hasItems false.
    if (!state.is_object()) return s;
    const Json& feed = Object(state, "feed");
    s.feedUrl = Text(feed, "url");
    s.validators = {Text(feed, "etag"), Text(feed, "last_modified")};
    if (auto items = state.find("items"); items != state.end() && items->is_array()) {
        // hasItems tells an "items" array, even an empty one, from no list at all; TakeBaseline
        // queues targets only in the second case.
        s.hasItems = true;
        for (const Json& item : *items) {
            if (!item.is_object()) continue;
            // Fields are given in StoredItem's order, and the empty braces are the taken map,
            // filled on the next line.
            StoredItem stored{Text(item, "id"),           Text(item, "link"),  Time(item, "date"), {},
                              Time(item, "absent_since"), Time(item, "seen"),  Time(item, "live"),
                              Time(item, "given_up")};
            for (auto& [target, at] : Times(Object(item, "taken"))) stored.taken[target] = at;
            s.items.push_back(std::move(stored));
        }
    }
    const Json& indexNow = Object(state, "indexnow");
    s.indexNowChecked = Text(indexNow, "checked");
    if (auto submitted = indexNow.find("submitted"); submitted != indexNow.end() && submitted->is_array())
        for (const Json& url : *submitted)
            if (url.is_string()) s.submitted.push_back(url.get<std::string>());
    s.indexNowWaitUntil = Time(indexNow, "wait_until");
    // wait_for is read only next to a parseable wait_until, as Into writes it only then.
    if (s.indexNowWaitUntil) s.indexNowWaitFor = Text(indexNow, "wait_for");
    // Targets may be stored in either form, and Into writes them back as {"last_ok": time}.
    s.lastOk = Times(Object(state, "targets"));
    if (auto pending = state.find("baseline_pending"); pending != state.end() && pending->is_array())
        for (const Json& target : *pending)
            if (target.is_string()) s.baselinePending.push_back(target.get<std::string>());
    s.waits = Times(Object(state, "waits"));
    return s;
}

void AnnounceState::Into(Json& state) const {
    // Writing into the existing object keeps the keys this struct does not know.
    if (!state.is_object()) state = Json::object();
    Json feed = Json::object();
    if (!feedUrl.empty()) feed["url"] = feedUrl;
    if (!validators.etag.empty()) feed["etag"] = validators.etag;
    if (!validators.lastModified.empty()) feed["last_modified"] = validators.lastModified;
    // An emptied section is erased rather than written as {}, so no stale key stays.
    if (feed.empty())
        state.erase("feed");
    else
        state["feed"] = feed;
    // Without hasItems, an existing "items" key is left untouched.
    if (hasItems) {
        Json list = Json::array();
        for (const StoredItem& item : items) {
            Json entry{{"id", item.id}, {"link", item.link}};
            if (item.date) entry["date"] = FormatUtc(*item.date);
            Json taken = Json::object();
            for (const auto& [target, at] : item.taken) taken[target] = FormatUtc(at);
            if (!taken.empty()) entry["taken"] = taken;
            if (item.absentSince) entry["absent_since"] = FormatUtc(*item.absentSince);
            if (item.seen) entry["seen"] = FormatUtc(*item.seen);
            if (item.live) entry["live"] = FormatUtc(*item.live);
            if (item.givenUp) entry["given_up"] = FormatUtc(*item.givenUp);
            list.push_back(std::move(entry));
        }
        state["items"] = std::move(list);
    }
    Json indexNow = Json::object();
    if (!indexNowChecked.empty()) indexNow["checked"] = indexNowChecked;
    if (!submitted.empty()) indexNow["submitted"] = submitted;
    if (indexNowWaitUntil) indexNow["wait_until"] = FormatUtc(*indexNowWaitUntil);
    if (indexNowWaitUntil && !indexNowWaitFor.empty()) indexNow["wait_for"] = indexNowWaitFor;
    if (indexNow.empty())
        state.erase("indexnow");
    else
        state["indexnow"] = indexNow;
    Json targets = Json::object();
    for (const auto& [target, at] : lastOk) targets[target] = Json{{"last_ok", FormatUtc(at)}};
    if (targets.empty())
        state.erase("targets");
    else
        state["targets"] = targets;
    if (baselinePending.empty())
        state.erase("baseline_pending");
    else
        state["baseline_pending"] = baselinePending;
    Json waitTimes = Json::object();
    for (const auto& [target, until] : waits) waitTimes[target] = FormatUtc(until);
    if (waitTimes.empty())
        state.erase("waits");
    else
        state["waits"] = waitTimes;
}

namespace {

bool TooLong(const std::string& text) { return text.size() > kMaxItemTextBytes; }

// The positions of the newest `count` of `items`, in feed order: dated items by date,
// the latest first, then undated ones in feed order.
std::vector<std::size_t> Newest(const std::vector<const FeedItem*>& items, std::size_t count) {
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Dated items sort before undated ones, and later dates come first. The stable sort keeps feed
    // order among equal dates and among undated items. Dates [none, 3, 5, 3] with count 2 give
    // positions [2, 1] after the cut, then [1, 2] once sorted back into feed order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& da = items[a]->date;
        const auto& db = items[b]->date;
        return da && (!db || *da > *db);
    });
    order.resize(std::min(count, order.size()));
    std::sort(order.begin(), order.end());
    return order;
}

}  // namespace

MergedItems MergeItems(const std::vector<StoredItem>& kept, const std::vector<FeedItem>& fresh, std::int64_t now) {
    MergedItems merged;
    std::unordered_set<std::string_view> seen;
    std::vector<const FeedItem*> usable;
    std::vector<std::string_view> ids;
    for (const FeedItem& item : fresh) {
        // An item is known by its id, or by its link when it has none; one with neither is
        // skipped.
        const std::string& id = item.id.empty() ? item.link : item.id;
        if (id.empty()) continue;
        if (TooLong(id) || TooLong(item.link)) {
            // Only the first too-long item is named, cut to 80 bytes; the rest are only counted.
            if (merged.tooLong++ == 0) merged.firstTooLong = (TooLong(id) ? id : item.link).substr(0, 80);
            continue;
        }
        // A repeated id keeps only its first item in the feed.
        if (!seen.insert(id).second) continue;
        usable.push_back(&item);
        ids.push_back(id);
    }
    std::vector<std::size_t> chosen;
    // Items the cut leaves out stay in seen, so the loop over kept items below does not keep them
    // as gone.
    if (usable.size() > kMaxKeptItems) {
        chosen = Newest(usable, kMaxKeptItems);
        merged.leftOut = usable.size() - kMaxKeptItems;
    } else {
        chosen.resize(usable.size());
        for (std::size_t i = 0; i < chosen.size(); ++i) chosen[i] = i;
    }

    // A time later than now (a clock set back) restarts an item's absence rather than ending it.
    auto goneSince = [now](const StoredItem& k) { return std::min(k.absentSince.value_or(now), now); };
    // Items still present have no absentSince, so goneSince is now and they are never forgotten.
    auto forgotten = [&](const StoredItem& k) { return now - goneSince(k) >= kForgetGoneItemSeconds; };
    // emplace keeps the first kept item of an id and ignores later duplicates.
    std::unordered_map<std::string_view, const StoredItem*> before;  // the first kept of each id, not forgotten
    for (const StoredItem& k : kept)
        if (!forgotten(k)) before.emplace(k.id, &k);
    for (std::size_t i : chosen) {
        const FeedItem& item = *usable[i];
        // A listed item is present, so absentSince is empty. seen defaults to now and is replaced
        // below for a known id.
        StoredItem stored{std::string(ids[i]), item.link, item.date, {}, std::nullopt, now, {}, {}};
        if (auto it = before.find(ids[i]); it != before.end()) {
            const StoredItem& k = *it->second;
            stored.taken = k.taken;
            // An item kept from before this record had its first sighting counts as seen now.
            stored.seen = k.seen.value_or(now);
            stored.live = k.live;
            stored.givenUp = k.givenUp;
        }
        merged.items.push_back(std::move(stored));
    }
    // Kept items this read does not list stay a while, so that coming back does not make
    // them news. One the read lists but left out is not kept either.
    std::vector<StoredItem> gone;
    for (const StoredItem& k : kept) {
        // Skipped are ids the read listed (kept or cut), empty or too-long entries and forgotten
        // ones. Inserting each kept id into seen also drops its later duplicates.
        if (seen.count(k.id) || k.id.empty() || TooLong(k.id) || TooLong(k.link) || forgotten(k)) continue;
        seen.insert(k.id);
        StoredItem item = k;
        item.absentSince = goneSince(k);
        gone.push_back(std::move(item));
    }
    // Listed items never exceed kMaxKeptItems, so the room left is never negative. Gone items are
    // sorted latest absence first, and the longest gone are cut.
    if (merged.items.size() + gone.size() > kMaxKeptItems) {
        // The longest gone go first.
        std::stable_sort(gone.begin(), gone.end(),
                         [](const StoredItem& a, const StoredItem& b) { return *a.absentSince > *b.absentSince; });
        gone.resize(kMaxKeptItems - merged.items.size());
    }
    for (StoredItem& item : gone) merged.items.push_back(std::move(item));
    return merged;
}

void TakeBaseline(AnnounceState& state, const std::string& target, std::int64_t now) {
    // Before any feed read there are no items to mark, so the target waits in baselinePending,
    // once, until ApplyUpdate brings items in.
    if (!state.hasItems) {
        if (std::find(state.baselinePending.begin(), state.baselinePending.end(), target) == state.baselinePending.end())
            state.baselinePending.push_back(target);
        return;
    }
    for (StoredItem& item : state.items)
        if (item.present() && (!item.date || *item.date <= now) && !item.taken.count(target)) item.taken[target] = now;
    std::erase(state.baselinePending, target);
}

void ApplyUpdate(AnnounceBlog& entry, const AnnounceUpdate& update) {
    AnnounceState s = AnnounceState::From(entry.state);
    // A read is used only when present and true. A not-modified read updates the URL and
    // validators but keeps the items, hubs and self.
    if (update.feedRead && *update.feedRead) {
        const FeedFetch& read = *update.feedRead;
        s.feedUrl = read.finalUrl;
        s.validators = read.validators;
        if (!read.notModified) {
            s.items = MergeItems(s.items, read.feed.items, update.now).items;
            s.hasItems = true;
            // Accounts attached before any read take this first one's items as their baseline.
            for (const std::string& target : std::vector<std::string>(s.baselinePending))
                TakeBaseline(s, target, update.now);
            entry.hubs = read.feed.hubs;
            entry.self = read.feed.self;
        }
    }
    const std::set<std::string> left(update.indexNowLeft.begin(), update.indexNowLeft.end());
    // Every target that took records lastOk. A non-social one also marks each present, not
    // future-dated item taken, except, for IndexNow, items whose link is in indexNowLeft.
    for (const TargetKey& target : update.took) {
        const std::string stored = target.Stored();
        s.lastOk[stored] = update.now;
        if (target.social()) continue;  // an account takes the items it posted, below
        const bool indexNow = target.type == TargetKey::Type::IndexNow;
        for (StoredItem& item : s.items)
            if (item.present() && (!item.date || *item.date <= update.now) && !(indexNow && left.count(item.link)))
                item.taken[stored] = update.now;
    }
    // Finds the first item with an id, so posts, live and given-up marks for ids no longer kept
    // are dropped.
    auto itemOf = [&s](const std::string& id) -> StoredItem* {
        for (StoredItem& item : s.items)
            if (item.id == id) return &item;
        return nullptr;
    };
    for (const auto& [target, id] : update.posted)
        if (StoredItem* item = itemOf(id)) item->taken[target] = update.now;
    for (const auto& [target, until] : update.waits) s.waits[target] = until;
    // Waits that are over are forgotten.
    std::erase_if(s.waits, [&](const auto& wait) { return wait.second <= update.now; });
    for (const std::string& id : update.live)
        if (StoredItem* item = itemOf(id); item && !item->live) item->live = update.now;
    for (const std::string& id : update.givenUp)
        if (StoredItem* item = itemOf(id); item && !item->givenUp) item->givenUp = update.now;
    if (update.keyChecked) s.indexNowChecked = update.keyLocation;
    // A refusal clears the checked key location even when the same update checked one.
    if (update.keyRefused) s.indexNowChecked.clear();
    if (update.indexNowWaitUntil) {
        s.indexNowWaitUntil = update.indexNowWaitUntil;
        s.indexNowWaitFor = update.indexNowWaitFor;
    }
    if (!update.submitted.empty()) {
        // For example, submitted [a, b] plus [b, c] is [a, b, b, c]. Walking from the end keeps c,
        // b, a, which reverses to [a, b, c], each URL at its latest place.
        s.submitted.insert(s.submitted.end(), update.submitted.begin(), update.submitted.end());
        // The latest kMaxSubmittedUrls, each once. Items IndexNow took are marked taken,
        // so one of them whose URL is dropped here is not submitted again.
        std::set<std::string> seen;
        std::vector<std::string> kept;
        for (auto it = s.submitted.rbegin(); it != s.submitted.rend() && kept.size() < kMaxSubmittedUrls; ++it)
            if (seen.insert(*it).second) kept.push_back(*it);
        std::reverse(kept.begin(), kept.end());
        s.submitted = std::move(kept);
    }
    // The merged state is written back over the entry's own state object.
    s.Into(entry.state);
}

}  // namespace corvalle
