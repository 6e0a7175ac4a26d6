// A blog's feed as "announce.json" records it: finding it from the site page, reading
// it once for its hubs and self URL, and when to look for it again.
#pragma once

#include "announce_file.h"
#include "discovery.h"
#include "feed_fetch.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvalle {

// What looking for a blog's feed found: the site page's verdict and, when the page named
// a feed, that feed as fetched and read once.
struct FeedFinding {
    Discovery discovery;
    HttpOutcome page;  // how the fetch of the site page ended
    std::optional<FeedFetch> feed;
};

// Finds the feed of the blog at `siteUrl` (FindBlogFeeds for one blog).
FeedFinding FindBlogFeed(std::string_view siteUrl, const std::atomic<bool>* cancel = nullptr,
                         const RunTimeLimit& limit = {});

// The same for many blogs at once, at most `jobs` exchanges at a time, each page and feed
// fetch held to the run's `limit`; in their order. Raising `cancel` ends them within a
// fraction of a second, as failed fetches.
std::vector<FeedFinding> FindBlogFeeds(const std::vector<std::string>& siteUrls, int jobs,
                                       const RunTimeLimit& limit = {}, const std::atomic<bool>* cancel = nullptr);

// The key of a blog's "state" that holds when its feed was last looked for, in UTC
// ("2026-12-12T17:40:00Z").
inline constexpr const char* kDiscoveryTriedKey = "discovery_tried";

// Records a finding in the blog's entry and the time of the attempt:
// - a feed found becomes the blog's feed ("found"), unless the user set one or said the
//   blog has none; its hubs and self URL are taken from it when it could be read;
// - a page that names no feed takes a found feed away (the blog's feed is unknown again);
// - a page that could not be read changes nothing but the time.
void RecordFinding(AnnounceBlog& blog, const FeedFinding& finding, std::int64_t now);

// Takes the hubs and self URL of a feed that was read into the entry.
void RecordFeedLinks(AnnounceBlog& blog, const FeedDocument& feed);

// True when the blog's feed is unknown and it was not looked for in the last 24 hours.
// A recorded time later than `now` (a clock set back) counts as long past.
bool DiscoveryDue(const AnnounceBlog& blog, std::int64_t now);

}  // namespace corvalle
