/*
 * Collects the item links a blog's feed is known to list, taking a fresh read over the stored
 * state, and tells whether an IndexNow key location covers any of them.
 */
#include "key_coverage.h"

#include "announce_state.h"
#include "indexnow.h"

namespace corvalle {

std::vector<std::string> KnownItemLinks(const AnnounceBlog& entry, const FeedFetch* read) {
    std::vector<std::string> links;
    if (read && *read && !read->notModified) {
        for (const FeedItem& item : read->feed.items)
            if (!item.link.empty()) links.push_back(item.link);
        return links;
    }
    for (const StoredItem& item : AnnounceState::From(entry.state).items)
        if (!item.link.empty()) links.push_back(item.link);
    return links;
}

KeyCoverage KeyLocationCoverage(const std::string& keyLocation, const std::vector<std::string>& links) {
    // With no link there is nothing to judge, so the answer is Unknown rather than None.
    if (links.empty()) return KeyCoverage::Unknown;
    return KeyLocationCoversAny(links, keyLocation) ? KeyCoverage::Some : KeyCoverage::None;
}

}  // namespace corvalle
