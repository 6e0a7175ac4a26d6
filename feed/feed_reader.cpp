/*
 * Reads an RSS, RDF or Atom document into a FeedDocument in one expat pass. expat runs without
 * namespace processing, so Reader keeps its own stacks of prefix bindings and open elements, each
 * element with its xml:base, and resolves names itself; undeclared prefixes such as atom: still
 * work. The root sets the format, feed-level links give self and hubs, and each item's direct
 * children fill in guid, id, link and dates, with the id and fallback link settled when the item
 * closes. ReadFeed settles the charset, parsing again when needed, then maps what Reader saw to an
 * error or the feed.
 */
#include "feed_reader.h"

#include "hub_limit.h"

#include "charset_label.h"
#include "feed_date.h"
#include "http_headers.h"
#include "url_resolve.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace corvalle {

namespace {

constexpr std::string_view kAtom10 = "http://www.w3.org/2005/Atom";
constexpr std::string_view kAtom03 = "http://purl.org/atom/ns#";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kRss10 = "http://purl.org/rss/1.0/";
constexpr std::string_view kRss090 = "http://my.netscape.com/rdf/simple/0.9/";
constexpr std::string_view kRssUserland = "http://backend.userland.com/rss2";
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kDcTerms = "http://purl.org/dc/terms/";
constexpr std::string_view kXml = "http://www.w3.org/XML/1998/namespace";

// Prefixes feeds use without declaring them; expat's namespace mode would refuse such
// a feed, so names are resolved here, with these as the fallback.
std::string_view ConventionalNamespace(std::string_view prefix) {
    // An unknown prefix, the empty one included, gives an empty namespace.
    if (prefix == "atom") return kAtom10;
    if (prefix == "dc") return kDc;
    if (prefix == "dcterms") return kDcTerms;
    if (prefix == "rdf") return kRdf;
    return {};
}

std::string Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The relation types of a link's rel attribute; Atom's full IANA IRIs count as their names.
std::vector<std::string> Relations(const char* rel) {
    std::vector<std::string> rels;
    const std::string text = Lower(rel ? rel : "");
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i == start) break;
        std::string r = text.substr(start, i - start);
        constexpr std::string_view kIana = "http://www.iana.org/assignments/relation/";
        if (r.starts_with(kIana)) r.erase(0, kIana.size());
        rels.push_back(std::move(r));
    }
    return rels;
}

bool Has(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The kind of element whose text is being gathered; only one at a time.
enum class Capture { None, Guid, AtomId, LinkText, Date };

// No feed nests this deep; a document that does would only cost memory.
constexpr std::size_t kMaxDepth = kMaxFeedDepth;

// What is known of the item being read.
struct ItemState {
    // guid, atomId and about are held apart until the item ends, because the id is chosen among
    // them by precedence, not by the order they appear in.
    FeedItem item;
    std::string guid, atomId, about;
    bool guidIsPermaLink = true;
    // The starting 3 ranks below both real ranks, so the first readable date is always taken.
    int dateRank = 3;  // of item.date: 1 publication, 2 change
};

struct ParserDeleter {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};
using Parser = std::unique_ptr<XML_ParserStruct, ParserDeleter>;

// One pass of expat over the document, building the feed as elements go by.
class Reader {
public:
    explicit Reader(std::string_view url) : url_(url) {}

    FeedDocument feed;
    std::string rootName;          // set when the root is not a feed
    bool tooDeep = false;          // elements nested past kMaxDepth
    bool declaredEncoding = false;  // the XML declaration named an encoding
    std::string unknownEncoding;    // the encoding expat could not read

    // Each callback reaches the Reader through the `this` stored here, so the Reader must not move
    // once attached; Parse keeps it inside a heap-allocated Pass.
    void Attach(XML_Parser parser) {
        parser_ = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Reader::OnStart, &Reader::OnEnd);
        XML_SetCharacterDataHandler(parser, &Reader::OnText);
        XML_SetXmlDeclHandler(parser, &Reader::OnDecl);
        XML_SetUnknownEncodingHandler(parser, &Reader::OnUnknownEncoding, this);
    }

private:
    struct Frame {
        std::string ns, local;
        std::string base;        // xml:base in effect, absolute
        // Restoring bindings_ to this size when the element ends drops the element's own
        // declarations.
        std::size_t bindings;    // namespace bindings before this element's own
    };

    static void OnDecl(void* self, const XML_Char*, const XML_Char* encoding, int) {
        if (encoding) static_cast<Reader*>(self)->declaredEncoding = true;
    }
    // Returning an error stops the parse; the name is kept so ReadFeed can parse again through a
    // converter.
    static int OnUnknownEncoding(void* self, const XML_Char* name, XML_Encoding*) {
        static_cast<Reader*>(self)->unknownEncoding = name ? name : "";
        return XML_STATUS_ERROR;
    }
    // Text is gathered only while a capture is open, and it includes text of elements nested
    // inside the captured one; expat may deliver one run of text in several calls.
    static void OnText(void* self, const XML_Char* s, int len) {
        auto* r = static_cast<Reader*>(self);
        if (r->capture_ != Capture::None) r->text_.append(s, static_cast<std::size_t>(len));
    }
    static void OnStart(void* self, const XML_Char* name, const XML_Char** atts) {
        static_cast<Reader*>(self)->Start(name, atts);
    }
    static void OnEnd(void* self, const XML_Char*) { static_cast<Reader*>(self)->End(); }

    // The search runs from the newest binding so an inner declaration hides an outer one; prefixes
    // never bound fall back to the conventional ones.
    std::string_view Namespace(std::string_view prefix) const {
        if (prefix == "xml") return kXml;
        for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
            if (it->first == prefix) return it->second;
        return ConventionalNamespace(prefix);
    }

    // Splits "prefix:local" and finds its namespace; an attribute without a prefix has none.
    std::pair<std::string, std::string> Resolve(std::string_view qname, bool attribute) const {
        const std::size_t colon = qname.find(':');
        if (colon == std::string_view::npos)
            return {attribute ? std::string() : std::string(Namespace("")), std::string(qname)};
        return {std::string(Namespace(qname.substr(0, colon))), std::string(qname.substr(colon + 1))};
    }

    const char* Attribute(const XML_Char** atts, std::string_view ns, std::string_view local) const {
        for (std::size_t i = 0; atts[i]; i += 2) {
            auto [attNs, attLocal] = Resolve(atts[i], true);
            if (attNs == ns && attLocal == local) return atts[i + 1];
        }
        return nullptr;
    }

    // atomNs_ lets a <feed> without a namespace count its un-namespaced children as Atom.
    bool IsAtom(std::string_view ns) const { return ns == kAtom10 || ns == kAtom03 || (atomNs_ && ns == *atomNs_); }
    // An empty namespace counts as RSS, since RSS 2.0 documents declare none.
    static bool IsRss(std::string_view ns) {
        return ns.empty() || ns == kRss10 || ns == kRss090 || ns == kRssUserland;
    }
    // A reference that cannot be resolved is kept trimmed as written.
    std::string Absolute(const std::string& base, std::string_view reference) const {
        const std::string trimmed = Trim(reference);
        return ResolveUrl(base, trimmed).value_or(trimmed);
    }

    void Start(const XML_Char* name, const XML_Char** atts) {
        // Bindings are gathered before the name is resolved, because an element may declare the
        // very prefix it uses.
        const std::size_t bindingsBefore = bindings_.size();
        for (std::size_t i = 0; atts[i]; i += 2) {
            const std::string_view att = atts[i];
            if (att == "xmlns") bindings_.emplace_back("", atts[i + 1]);
            else if (att.starts_with("xmlns:")) bindings_.emplace_back(att.substr(6), atts[i + 1]);
        }
        auto [ns, local] = Resolve(name, false);
        std::string base = stack_.empty() ? url_ : stack_.back().base;
        // xml:base resolves against the parent's base; one that cannot be resolved leaves the
        // inherited base in force.
        if (const char* xmlBase = Attribute(atts, kXml, "base")) base = ResolveUrl(base, xmlBase).value_or(base);
        const std::size_t depth = stack_.size();  // of this element; the root's is 0
        // Stopping with XML_FALSE aborts the parse, so XML_Parse returns an error; ReadFeed looks
        // at tooDeep before that error.
        if (depth >= kMaxDepth) {
            tooDeep = true;
            XML_StopParser(parser_, XML_FALSE);
        }
        stack_.push_back(Frame{ns, local, std::move(base), bindingsBefore});
        const Frame& frame = stack_.back();

        if (depth == 0) return Root(frame);
        const Frame& parent = stack_[depth - 1];
        // Items sit at depth 1 in RDF and Atom and at depth 2 under an RSS <channel>. Feed-level
        // links are looked for at the same levels, so a channel's atom:link counts.
        const bool parentIsChannel = depth == 2 && parent.local == "channel" && IsRss(parent.ns);
        const bool feedLevel = depth == 1 || parentIsChannel;
        if (!item_ && feedLevel) {
            const bool isItem = (feed.format == FeedFormat::Rss || feed.format == FeedFormat::Rdf)
                                    ? local == "item" && IsRss(ns)
                                    : local == "entry" && IsAtom(ns);
            if (isItem) {
                item_.emplace();
                itemDepth_ = depth;
                if (const char* about = Attribute(atts, kRdf, "about")) item_->about = Trim(about);
                return;
            }
            if (local == "link") FeedLink(frame, atts);
            return;
        }
        // Only the item's direct children are read; anything deeper is passed over, apart from
        // text gathered for an open capture.
        if (item_ && depth == itemDepth_ + 1) ItemChild(frame, atts);
    }

    // Any other root stops the parse, and its local name goes into rootName, which ReadFeed
    // reports as an HTML page or foreign XML.
    void Root(const Frame& root) {
        if (root.local == "rss" && IsRss(root.ns)) {
            feed.format = FeedFormat::Rss;
        } else if (root.local == "RDF" && root.ns == kRdf) {
            feed.format = FeedFormat::Rdf;
        } else if (root.local == "feed" && (root.ns == kAtom10 || root.ns == kAtom03 || root.ns.empty())) {
            feed.format = root.ns == kAtom03 ? FeedFormat::Atom03 : FeedFormat::Atom10;
            atomNs_ = root.ns;
        } else {
            rootName = root.local;
            XML_StopParser(parser_, XML_FALSE);
        }
    }

    // Only the first self counts. Hubs are made absolute, and an empty or repeated one is dropped
    // silently; past kMaxHubs or failing IsUsableHub, a hub is counted in ignoredHubs.
    void FeedLink(const Frame& frame, const XML_Char** atts) {
        const char* href = Attribute(atts, "", "href");
        if (!href) return;
        const std::vector<std::string> rels = Relations(Attribute(atts, "", "rel"));
        if (Has(rels, "self") && feed.self.empty()) feed.self = Absolute(frame.base, href);
        if (Has(rels, "hub")) {
            std::string hub = Absolute(frame.base, href);
            if (hub.empty() || Has(feed.hubs, hub)) return;
            if (feed.hubs.size() < kMaxHubs && IsUsableHub(hub))
                feed.hubs.push_back(std::move(hub));
            else
                ++feed.ignoredHubs;
        }
    }

    void ItemChild(const Frame& frame, const XML_Char** atts) {
        const std::string& ns = frame.ns;
        const std::string& local = frame.local;
        // A link with an href is Atom-style, and the first with no rel or with alternate wins. A
        // link without an href is read as text only in an RSS namespace, so an Atom link with no
        // href adds nothing.
        if (local == "link") {
            if (const char* href = Attribute(atts, "", "href")) {
                const char* rel = Attribute(atts, "", "rel");
                const std::vector<std::string> rels = Relations(rel);
                if (item_->item.link.empty() && (rels.empty() || Has(rels, "alternate")))
                    item_->item.link = Absolute(frame.base, href);
                return;
            }
            if (IsRss(ns)) Begin(Capture::LinkText);
            return;
        }
        if (local == "guid" && IsRss(ns)) {
            const char* permaLink = Attribute(atts, "", "isPermaLink");
            // Any value but "false", ignoring case and surrounding blanks, counts as a permalink,
            // and so does a missing attribute.
            item_->guidIsPermaLink = !permaLink || Lower(Trim(permaLink)) != "false";
            return Begin(Capture::Guid);
        }
        if (local == "id" && IsAtom(ns)) return Begin(Capture::AtomId);
        // dateRank_ holds the candidate's rank until its text ends. With <updated> then
        // <published>, updated sets rank 2 and published (1 <= 2) replaces it; in the reverse
        // order the published date stays, since 2 > 1.
        int rank = 0;
        if ((local == "pubDate" && IsRss(ns)) || (local == "date" && ns == kDc) ||
            (local == "issued" && ns == kDcTerms) || ((local == "published" || local == "issued") && IsAtom(ns)))
            rank = 1;
        else if (((local == "updated" || local == "modified") && IsAtom(ns)) || (local == "modified" && ns == kDcTerms))
            rank = 2;
        if (rank != 0) {
            dateRank_ = rank;
            Begin(Capture::Date);
        }
    }

    // captureDepth_ is this element's depth, so End closes the capture only at the element's own
    // end tag.
    void Begin(Capture what) {
        capture_ = what;
        captureDepth_ = stack_.size() - 1;
        text_.clear();
    }

    // Both steps read the closing element's frame, so the pop comes last, after the bindings are
    // restored.
    void End() {
        const std::size_t depth = stack_.size() - 1;
        if (capture_ != Capture::None && depth == captureDepth_) Captured(stack_.back());
        if (item_ && depth == itemDepth_) FinishItem();
        bindings_.resize(stack_.back().bindings);
        stack_.pop_back();
    }

    void Captured(const Frame& frame) {
        ItemState& s = *item_;
        switch (capture_) {
            case Capture::Guid:
                if (s.guid.empty()) s.guid = Trim(text_);
                break;
            case Capture::AtomId:
                if (s.atomId.empty()) s.atomId = Trim(text_);
                break;
            case Capture::LinkText:
                // Absolute trims the text, so surrounding whitespace never reaches the link.
                if (s.item.link.empty() && !Trim(text_).empty()) s.item.link = Absolute(frame.base, text_);
                break;
            case Capture::Date:
                // A better rank replaces the date; of one rank, the last readable one wins.
                if (dateRank_ <= s.dateRank)
                    if (auto date = ParseFeedDate(text_)) {
                        s.item.date = date;
                        s.dateRank = dateRank_;
                    }
                break;
            case Capture::None: break;
        }
        capture_ = Capture::None;
        text_.clear();
    }

    // A guid stands in for the link only when there is no link, isPermaLink was not false and the
    // guid passes IsAbsoluteHttpUrl. The id may still be empty when the item has none of the four.
    void FinishItem() {
        ItemState& s = *item_;
        if (s.item.link.empty() && s.guidIsPermaLink && IsAbsoluteHttpUrl(s.guid)) s.item.link = s.guid;
        s.item.id = !s.guid.empty() ? s.guid : !s.atomId.empty() ? s.atomId : !s.about.empty() ? s.about : s.item.link;
        feed.items.push_back(std::move(s.item));
        item_.reset();
    }

    XML_Parser parser_ = nullptr;
    std::string url_;
    std::vector<std::pair<std::string, std::string>> bindings_;  // prefix, namespace
    std::vector<Frame> stack_;
    std::optional<std::string> atomNs_;  // the namespace of an Atom feed's root
    std::optional<ItemState> item_;
    std::size_t itemDepth_ = 0;
    Capture capture_ = Capture::None;
    std::size_t captureDepth_ = 0;
    int dateRank_ = 0;
    std::string text_;
};

// Held on the heap by Parse so the Reader inside keeps the address given to expat.
struct Pass {
    Reader reader;
    XML_Error error = XML_ERROR_NONE;
    XML_Size line = 0, column = 0;
    bool ok() const { return error == XML_ERROR_NONE; }
};

// Parses `body` once; `encoding` (an expat name) overrides what the document declares.
std::unique_ptr<Pass> Parse(std::string_view body, std::string_view url, const char* encoding) {
    auto pass = std::make_unique<Pass>(Pass{Reader(url)});
    Parser parser(XML_ParserCreate(encoding));
    // XML_Parse takes an int length, so a longer body is refused and reported as out of memory,
    // the same as a parser that could not be created.
    if (!parser || body.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        pass->error = XML_ERROR_NO_MEMORY;
        return pass;
    }
    pass->reader.Attach(parser.get());
    // The whole body goes in one call as the final chunk; a parse Reader stopped also ends up
    // here, with expat's abort error.
    if (XML_Parse(parser.get(), body.data(), static_cast<int>(body.size()), XML_TRUE) != XML_STATUS_OK) {
        pass->error = XML_GetErrorCode(parser.get());
        // expat counts columns from 0; ReadFeed adds one for people.
        pass->line = XML_GetCurrentLineNumber(parser.get());
        pass->column = XML_GetCurrentColumnNumber(parser.get());
    }
    return pass;
}

// The UTF-8, UTF-16BE and UTF-16LE byte order marks; any of them outweighs a charset from HTTP.
bool HasByteOrderMark(std::string_view body) {
    return body.starts_with("\xEF\xBB\xBF") || body.starts_with("\xFE\xFF") || body.starts_with("\xFF\xFE");
}

// Charsets expat reads itself.
const char* ExpatEncoding(std::string_view label) {
    // Any other label gives null and is left to DecodeLabelled.
    std::string l = Lower(Trim(label));
    if (l == "iso-8859-1" || l == "latin1") return "ISO-8859-1";
    if (l == "us-ascii" || l == "ascii") return "US-ASCII";
    if (l == "utf-16") return "UTF-16";
    if (l == "utf-16le") return "UTF-16LE";
    if (l == "utf-16be") return "UTF-16BE";
    return nullptr;
}

// Parses `body` in the charset `label` names, converting it to UTF-8 when expat does not
// know it. Nothing when no charset of that name can be converted.
std::unique_ptr<Pass> ParseAs(std::string_view body, std::string_view url, std::string_view label) {
    // Converted text is parsed as UTF-8 by force, so its declaration, which still names the
    // original charset, is not followed.
    if (const char* native = ExpatEncoding(label)) return Parse(body, url, native);
    std::optional<std::string> utf8 = DecodeLabelled(body, label);
    if (!utf8) return nullptr;
    return Parse(*utf8, url, "UTF-8");
}

}  // namespace

// The charset is taken first from a byte order mark or the XML declaration, then from the
// Content-Type's charset, then from expat's default. A declared charset expat cannot read stops
// the first pass and is converted in a second. An undeclared body served with a charset other than
// UTF-8 is parsed again in that charset, keeping the first pass when it cannot be converted.
FeedRead ReadFeed(std::string_view body, std::string_view url, std::string_view contentType) {
    FeedRead result;
    auto fail = [&](FeedReadError error, FeedFault fault, std::string message, std::string named = {}) {
        result.error = error;
        result.fault = fault;
        result.named = std::move(named);
        result.message = std::move(message);
        return result;
    };

    std::unique_ptr<Pass> pass = Parse(body, url, nullptr);
    const std::string charset = MediaTypeParameter(contentType, "charset");
    if (!pass->reader.unknownEncoding.empty()) {
        const std::string declared = pass->reader.unknownEncoding;
        pass = ParseAs(body, url, declared);
        if (!pass)
            return fail(FeedReadError::UnknownEncoding, FeedFault::Charset,
                        "the feed is in a charset Corvalle cannot read (" + declared + ")", declared);
    } else if (!pass->reader.declaredEncoding && !HasByteOrderMark(body) && !charset.empty() && !IsUtf8Label(charset)) {
        std::unique_ptr<Pass> labelled = ParseAs(body, url, charset);
        if (labelled) pass = std::move(labelled);
    }

    // Checked before pass->ok(), because stopping for depth or for a foreign root also leaves
    // expat's abort error, which would otherwise read as broken XML.
    if (pass->reader.tooDeep)
        return fail(FeedReadError::NotXml, FeedFault::TooDeep,
                    "the feed nests elements more than " + std::to_string(kMaxFeedDepth) + " deep");
    if (pass->reader.rootName == "html") return fail(FeedReadError::NotAFeed, FeedFault::HtmlPage, "an HTML page, not a feed");
    if (!pass->reader.rootName.empty())
        return fail(FeedReadError::NotAFeed, FeedFault::NotRssOrAtom,
                    "XML, but neither RSS nor Atom (its root is <" + pass->reader.rootName + ">)", pass->reader.rootName);
    // A blank body comes first, then a Content-Type of text/html, and only then a syntax error
    // with its position.
    if (!pass->ok()) {
        if (Trim(body).empty()) return fail(FeedReadError::NotXml, FeedFault::Empty, "an empty answer, not a feed");
        if (MediaType(contentType) == "text/html")
            return fail(FeedReadError::NotXml, FeedFault::HtmlPage, "an HTML page, not a feed");
        result.line = static_cast<long>(pass->line);
        result.column = static_cast<long>(pass->column + 1);
        return fail(FeedReadError::NotXml, FeedFault::Broken, "the feed is not well-formed XML (line " +
                                                                  std::to_string(pass->line) + ", column " +
                                                                  std::to_string(pass->column + 1) + ")");
    }
    result.feed = std::move(pass->reader.feed);
    return result;
}

}  // namespace corvalle
