// Reads RSS (0.9x, 1.0, 2.0) and Atom (1.0, 0.3) with expat.
#pragma once

#include "feed.h"

#include <string>
#include <string_view>

namespace corvalle {

enum class FeedReadError {
    None,
    NotXml,           // not well-formed XML: an HTML page, a cut or broken document, an empty body
    NotAFeed,         // XML, but its root is not rss, rdf:RDF or an Atom feed
    UnknownEncoding,  // declared in a charset that cannot be converted
};

// What exactly is wrong with a document that is not read, with what names it.
enum class FeedFault {
    None,
    TooDeep,       // elements nested past kMaxFeedDepth
    HtmlPage,      // an HTML page
    NotRssOrAtom,  // XML whose root (`named`) is neither
    Empty,         // nothing but blanks
    Broken,        // not well-formed at `line`, `column` (from 1)
    Charset,       // declared in the charset `named`, which cannot be converted
};

// How deep elements may nest before a document is refused.
inline constexpr std::size_t kMaxFeedDepth = 1000;

struct FeedRead {
    FeedReadError error = FeedReadError::None;
    FeedFault fault = FeedFault::None;
    std::string named;  // the root element or the charset the fault names
    long line = 0, column = 0;
    std::string message;  // why, for people; empty when read
    FeedDocument feed;
    explicit operator bool() const { return error == FeedReadError::None; }
};

// Reads a feed document. `url` is where it came from, the base of relative links;
// `contentType` the Content-Type it came with.
//
// Charset: a byte-order mark, then the XML declaration's encoding, then the
// Content-Type's charset, then UTF-8. The declaration comes before the Content-Type
// (unlike RFC 7303) because servers add a default charset to text/* types that the
// feed's own generator never wrote. Charsets expat does not know (Shift_JIS, EUC-JP ...)
// are converted to UTF-8 first.
FeedRead ReadFeed(std::string_view body, std::string_view url, std::string_view contentType = {});

}  // namespace corvalle
