/*
 * Converts a blog's announcement state between JSON and AnnounceState, and applies the result of a
 * run to it. ApplyUpdate reads the JSON with From, merges a fresh feed read into the stored items
 * and marks what each target took. It then prunes the IndexNow history and writes back with Into.
 * Into replaces only the keys it owns, so other keys of the state survive. Targets are strings
 * prefixed with their kind.
 */
#include "announce_state.h"

#include "feed_date.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

namespace corvalle {

namespace {

// At most this many IndexNow URLs are remembered beyond those the feed still lists.
constexpr std::size_t kKeptSubmitted = 1000;

using Json = nlohmann::json;

// A missing key, a non-string value or a date ParseW3cDate cannot read all give nullopt.
std::optional<std::int64_t> Time(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return ParseW3cDate(it->get<std::string>());
}

std::string Text(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing or non-object member yields a static empty object, so lookups can chain without checks
// and the returned reference stays valid.
const Json& Object(const Json& parent, const char* key) {
    static const Json kEmpty = Json::object();
    auto it = parent.find(key);
    return it != parent.end() && it->is_object() ? *it : kEmpty;
}

// TARGET → time, from {TARGET: time} or {TARGET: {"last_ok": time}}.
std::map<std::string, std::int64_t> Times(const Json& object) {
    // Into writes item "taken" maps as {TARGET: time} and "targets" as {TARGET: {"last_ok":
    // time}}, so both forms are read. Entries with no readable time are dropped.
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

std::string XmlRpcTarget(const std::string& serverUtf8) { return "xmlrpc " + serverUtf8; }
std::string HubTarget(const std::string& hubUtf8) { return "websub " + hubUtf8; }
std::string IndexNowTarget(const std::string& endpoint) { return "indexnow " + endpoint; }
bool IsIndexNowTarget(const std::string& target) { return target.starts_with("indexnow "); }

AnnounceState AnnounceState::From(const Json& state) {
    AnnounceState s;
    if (!state.is_object()) return s;
    const Json& feed = Object(state, "feed");
    s.feedUrl = Text(feed, "url");
    s.validators = {Text(feed, "etag"), Text(feed, "last_modified")};
    if (auto items = state.find("items"); items != state.end() && items->is_array()) {
        // hasItems tells an empty "items" array apart from a missing one. Into writes items only
        // when it is set and otherwise leaves the key untouched.
        s.hasItems = true;
        for (const Json& item : *items) {
            if (!item.is_object()) continue;
            StoredItem stored{Text(item, "id"), Text(item, "link"), Time(item, "date"), {}};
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
    // wait_for is read only alongside a readable wait_until, the same condition under which Into
    // writes it.
    if (s.indexNowWaitUntil) s.indexNowWaitFor = Text(indexNow, "wait_for");
    s.lastOk = Times(Object(state, "targets"));
    return s;
}

void AnnounceState::Into(Json& state) const {
    // A section with nothing to store is erased rather than written empty.
    if (!state.is_object()) state = Json::object();
    Json feed = Json::object();
    if (!feedUrl.empty()) feed["url"] = feedUrl;
    if (!validators.etag.empty()) feed["etag"] = validators.etag;
    if (!validators.lastModified.empty()) feed["last_modified"] = validators.lastModified;
    if (feed.empty())
        state.erase("feed");
    else
        state["feed"] = feed;
    if (hasItems) {
        Json list = Json::array();
        for (const StoredItem& item : items) {
            Json entry{{"id", item.id}, {"link", item.link}};
            if (item.date) entry["date"] = FormatUtc(*item.date);
            Json taken = Json::object();
            for (const auto& [target, at] : item.taken) taken[target] = FormatUtc(at);
            if (!taken.empty()) entry["taken"] = taken;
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
}

std::vector<StoredItem> MergeItems(const std::vector<StoredItem>& kept, const std::vector<FeedItem>& fresh) {
    std::vector<StoredItem> merged;
    std::set<std::string> seen;
    std::unordered_map<std::string_view, const StoredItem*> before;  // the first kept of each id
    // emplace keeps the first entry, so for duplicate ids the first kept item's taken map carries
    // over.
    for (const StoredItem& k : kept) before.emplace(k.id, &k);
    for (const FeedItem& item : fresh) {
        // An item without an id is keyed by its link, and one with neither is skipped. A repeated
        // key keeps its first occurrence. Stored items the feed no longer lists are dropped.
        const std::string id = item.id.empty() ? item.link : item.id;
        if (id.empty() || !seen.insert(id).second) continue;
        StoredItem stored{id, item.link, item.date, {}};
        if (auto it = before.find(id); it != before.end()) stored.taken = it->second->taken;
        merged.push_back(std::move(stored));
    }
    return merged;
}

void ApplyUpdate(AnnounceBlog& entry, const AnnounceUpdate& update) {
    AnnounceState s = AnnounceState::From(entry.state);
    // On notModified only the URL and validators change; items, hubs and self stay as stored.
    if (update.feedRead && *update.feedRead) {
        const FeedFetch& read = *update.feedRead;
        s.feedUrl = read.finalUrl;
        s.validators = read.validators;
        if (!read.notModified) {
            s.items = MergeItems(s.items, read.feed.items);
            s.hasItems = true;
            entry.hubs = read.feed.hubs;
            entry.self = read.feed.self;
        }
    }
    const std::set<std::string> left(update.indexNowLeft.begin(), update.indexNowLeft.end());
    // Runs after the merge, so freshly read items are marked too. An item dated after now stays
    // unmarked for every target. For an IndexNow target, items whose link is in indexNowLeft are
    // also skipped.
    for (const std::string& target : update.took) {
        s.lastOk[target] = update.now;
        const bool indexNow = IsIndexNowTarget(target);
        for (StoredItem& item : s.items)
            if ((!item.date || *item.date <= update.now) && !(indexNow && left.count(item.link)))
                item.taken[target] = update.now;
    }
    if (update.keyChecked) s.indexNowChecked = update.keyLocation;
    // When both flags are set, refusal wins because it is applied second.
    if (update.keyRefused) s.indexNowChecked.clear();
    if (update.indexNowWaitUntil) {
        s.indexNowWaitUntil = update.indexNowWaitUntil;
        s.indexNowWaitFor = update.indexNowWaitFor;
    }
    if (!update.submitted.empty()) {
        s.submitted.insert(s.submitted.end(), update.submitted.begin(), update.submitted.end());
        // Keep what the feed still lists, and the latest others.
        std::set<std::string> listed, seen;
        for (const StoredItem& item : s.items) listed.insert(item.link);
        std::vector<std::string> kept;
        std::size_t others = 0;
        // Walks newest first, keeping each URL once at its latest position. Listed URLs are always
        // kept; `others` counts only unlisted ones because || skips it for listed URLs. For
        // example, 1200 unlisted URLs keep the newest 1000. The reverse then restores oldest-first
        // order.
        for (auto it = s.submitted.rbegin(); it != s.submitted.rend(); ++it)
            if (seen.insert(*it).second && (listed.count(*it) || others++ < kKeptSubmitted)) kept.push_back(*it);
        std::reverse(kept.begin(), kept.end());
        s.submitted = std::move(kept);
    }
    s.Into(entry.state);
}

}  // namespace corvalle
