// The text of a post about a blog's item: a template whose {title}, {link}, {blog} and
// {summary} are filled in, cut to the network's length by graphemes. Only the words are
// cut (the summary first, then the title, then the blog's name), each cut ending in
// 「…」; the link is never cut.
#pragma once

#include <tl/expected.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalle {

inline constexpr std::string_view kDefaultPostTemplate = "{title} {link}";

struct PostFields {
    std::string title, link, blog, summary;  // UTF-8; runs of blanks and line ends become one space
};

// How a network counts a post's length.
struct NetworkLength {
    std::size_t maxCount = 300;                    // graphemes
    std::optional<std::size_t> urlWeight;          // every http(s) URL counts as this many
    std::size_t maxBytes = static_cast<std::size_t>(-1);  // UTF-8 bytes
};
// Mastodon: the instance's max_characters, every URL characters_reserved_per_url.
NetworkLength MastodonLength(std::size_t maxCharacters, std::size_t charactersPerUrl);
// Bluesky: 300 graphemes, and app.bsky.feed.post's 3000 bytes.
NetworkLength BlueskyLength();

// The length of `text` as the network counts it.
std::size_t CountedLength(std::string_view text, const NetworkLength& length);

struct ByteRange {
    std::size_t start = 0, end = 0;  // UTF-8 byte offsets, end excluded
    bool operator==(const ByteRange&) const = default;
};

struct PostText {
    std::string text;
    std::vector<ByteRange> links;  // where each {link} landed
    std::size_t length = 0;        // as the network counts it
    bool cut = false;
};

enum class PostTextError {
    TooLong,  // the text does not fit even without any words: the link (or the template) is too long
};

// A placeholder in `templ` that is not one of the four; nothing when all are known.
std::optional<std::string> UnknownPlaceholder(std::string_view templ);

tl::expected<PostText, PostTextError> ComposePost(std::string_view templ, const PostFields& fields,
                                                  const NetworkLength& length);

}  // namespace corvalle
