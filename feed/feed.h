// What Corvalle reads in a feed: its self and hub links and, per item, an id, a link
// and a date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalle {

enum class FeedFormat {
    Rss,     // RSS 0.91, 0.92, 2.0: <rss><channel><item>
    Rdf,     // RSS 0.90 and 1.0: <rdf:RDF><channel/><item>
    Atom10,  // <feed xmlns="http://www.w3.org/2005/Atom"><entry>
    Atom03,  // <feed xmlns="http://purl.org/atom/ns#"><entry>
};

struct FeedItem {
    // <guid>, else Atom's <id>, else RSS 1.0's rdf:about, else the link; trimmed, as written.
    std::string id;
    // <link> text or the href of a <link> whose rel is "alternate" (or missing), made
    // absolute against xml:base (inherited, nested) and the feed's URL; else a guid that
    // is an http(s) URL and not marked isPermaLink="false". Empty when none.
    std::string link;
    // Seconds since 1970 in UTC. Publication dates come first: <pubDate>, <dc:date>,
    // <dcterms:issued>, Atom's <published> and <issued>; then the dates of change:
    // Atom's <updated> and <modified>, <dcterms:modified>. Within each, the last one
    // that can be read (an element given twice counts as its second); none when no date
    // can be read.
    std::optional<std::int64_t> date;
};

struct FeedDocument {
    FeedFormat format = FeedFormat::Rss;
    // The feed's own URL and its WebSub hubs: from <link rel="self"> and <link rel="hub">
    // (Atom's link, or atom:link in RSS) of the feed or channel, absolute. Once a feed is
    // fetched, HTTP Link headers add to them (see feed_fetch.h).
    std::string self;
    // At most kMaxHubs (hub_limit.h), http and https only; `ignoredHubs` counts the rest.
    std::vector<std::string> hubs;
    std::size_t ignoredHubs = 0;
    std::vector<FeedItem> items;  // in the feed's order
};

}  // namespace corvalle
