/*
 * Finds the feed a site page advertises. PageCharset picks the page's charset from a byte-order
 * mark, the header's charset, a <meta> tag or UTF-8, and FindFeedLink decodes the page to UTF-8
 * with it before libxml2 parses it. EachElement walks the tree for both the <meta> search and the
 * <link> and <base> search. Hrefs are resolved only after the whole walk, so a <base> that comes
 * after the links still applies to them.
 */
#include "html_feed_link.h"

#include "charset_label.h"
#include "http_headers.h"
#include "url_resolve.h"

#include "html_page.h"

#include <cctype>
#include <vector>

namespace corvalle {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Every element of the document in document order.
template <typename Visit>
void EachElement(xmlDoc* doc, Visit visit) {
    // Uses an explicit stack: a node's next sibling is pushed before its children, so the children
    // come off first and elements are visited in document order. Only elements have their children
    // entered, but the siblings of text and comment nodes are still followed.
    std::vector<xmlNode*> pending;
    if (doc && doc->children) pending.push_back(doc->children);
    while (!pending.empty()) {
        xmlNode* node = pending.back();
        pending.pop_back();
        if (node->next) pending.push_back(node->next);
        if (node->type == XML_ELEMENT_NODE) {
            visit(node);
            if (node->children) pending.push_back(node->children);
        }
    }
}

bool NameIs(const xmlNode* node, std::string_view name) {
    return node->name && std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Lower-cases the list, so `word` must be passed in lower case. For example, "Alternate  Feed"
// holds "alternate".
bool HasWord(const std::string& list, std::string_view word) {
    std::size_t i = 0;
    const std::string lower = Lower(list);
    while (i < lower.size()) {
        while (i < lower.size() && std::isspace(static_cast<unsigned char>(lower[i]))) ++i;
        const std::size_t start = i;
        while (i < lower.size() && !std::isspace(static_cast<unsigned char>(lower[i]))) ++i;
        if (i > start && std::string_view(lower).substr(start, i - start) == word) return true;
    }
    return false;
}

// A label counts as readable when DecodeLabelled accepts it for an empty body.
bool Readable(std::string_view label) { return DecodeLabelled("", label).has_value(); }

// The charset a <meta> element of the page declares, read in a byte-for-byte charset
// (every byte one character, so the markup parses whatever the page's charset is).
std::string MetaCharset(std::string_view page) {
    HtmlDoc doc = ParseHtml(page, "ISO-8859-1");
    std::string charset;
    EachElement(doc.get(), [&](xmlNode* node) {
        // The first <meta> with a readable charset wins. An unreadable one is cleared below, so a
        // later <meta> still gets its turn.
        if (!charset.empty() || !NameIs(node, "meta")) return;
        if (auto value = Attribute(node, "charset")) {
            charset = *value;
        } else if (auto equiv = Attribute(node, "http-equiv"); equiv && Lower(*equiv) == "content-type") {
            if (auto content = Attribute(node, "content")) charset = MediaTypeParameter(*content, "charset");
        }
        if (!Readable(charset)) charset.clear();
    });
    return charset;
}

}  // namespace

std::string PageCharset(std::string_view page, std::string_view declared) {
    if (page.starts_with(kUtf8Bom)) return "UTF-8";
    if (page.starts_with("\xFE\xFF")) return "UTF-16BE";
    if (page.starts_with("\xFF\xFE")) return "UTF-16LE";
    // An unreadable Content-Type charset falls through to the page's <meta>.
    if (!declared.empty() && Readable(declared)) return std::string(declared);
    std::string meta = MetaCharset(page);
    return meta.empty() ? "UTF-8" : meta;
}

std::optional<FeedLink> FindFeedLink(std::string_view page, std::string_view pageUrl, std::string_view declared) {
    const std::string charset = PageCharset(page, declared);
    // The mark is cut off after the charset is chosen, so the decoded text does not start with it.
    if (page.starts_with(kUtf8Bom)) page.remove_prefix(kUtf8Bom.size());
    else if (page.starts_with("\xFE\xFF") || page.starts_with("\xFF\xFE")) page.remove_prefix(2);
    const std::optional<std::string> utf8 = DecodeLabelled(page, charset);
    if (!utf8) return std::nullopt;
    HtmlDoc doc = ParseHtml(*utf8, "UTF-8");

    std::optional<std::string> baseHref;
    std::vector<FeedLink> candidates;  // hrefs as written, in document order
    EachElement(doc.get(), [&](xmlNode* node) {
        if (NameIs(node, "base")) {
            // Only the first <base> that carries an href sets the base; a <base> without one
            // leaves room for a later one.
            if (!baseHref) baseHref = Attribute(node, "href");
            return;
        }
        if (!NameIs(node, "link")) return;
        auto rel = Attribute(node, "rel");
        auto type = Attribute(node, "type");
        auto href = Attribute(node, "href");
        // The type is compared by media type alone, so "application/atom+xml; charset=utf-8"
        // counts.
        if (!rel || !type || !href || !HasWord(*rel, "alternate")) return;
        const std::string media = MediaType(*type);
        if (media == "application/rss+xml" || media == "application/atom+xml") candidates.push_back({*href, media});
    });
    std::string base(pageUrl);
    if (baseHref) base = ResolveUrl(pageUrl, *baseHref).value_or(base);
    // Candidates are tried in document order. One that fails to resolve, or resolves to something
    // other than absolute http(s), is passed over for the next.
    for (FeedLink& link : candidates) {
        std::optional<std::string> url = ResolveUrl(base, link.url);
        if (url && IsAbsoluteHttpUrl(*url)) return FeedLink{*url, link.type};
    }
    return std::nullopt;
}

}  // namespace corvalle
