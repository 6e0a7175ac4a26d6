// Finding a feed's link in a blog's site page, with libxml2's HTML parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

struct FeedLink {
    std::string url;   // absolute http(s)
    std::string type;  // "application/rss+xml" or "application/atom+xml"
};

// The charset label a page is read in: its byte-order mark, else `declared` (the
// Content-Type's charset) when a charset of that name can be read, else its
// <meta charset> or <meta http-equiv="Content-Type">, else UTF-8.
std::string PageCharset(std::string_view page, std::string_view declared);

// The first <link rel="alternate"> (rel is a list of words, in any case) of type
// application/rss+xml or application/atom+xml whose href resolves, against `pageUrl`
// and the page's first <base href>, to an http(s) URL. `declared` as for PageCharset.
std::optional<FeedLink> FindFeedLink(std::string_view page, std::string_view pageUrl, std::string_view declared);

}  // namespace corvalle
