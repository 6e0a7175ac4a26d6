/*
 * Builds a LinkCard from raw HTML. The page's charset is chosen from its bytes and the declared
 * one, libxml2 parses the page, and a single walk outside the body collects Open Graph meta tags,
 * the description meta and the first <title>. Open Graph values win over the plain ones. Texts are
 * whitespace-collapsed and capped, and the image is kept only when it resolves to an absolute
 * http(s) URL.
 */
#include "link_card.h"

#include "charset_label.h"
#include "html_feed_link.h"
#include "url_resolve.h"

#include "html_page.h"

#include <optional>
#include <vector>

namespace corvalle {

namespace {

// Card texts are short; a page may say more than any card shows.
constexpr std::size_t kMaxCardText = 2000;

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Name(const xmlNode* node) { return node->name ? Lower(reinterpret_cast<const char*>(node->name)) : ""; }

// Runs of blanks become one space, and blanks at the start or end are dropped: "  a \n b  " gives
// "a b".
std::string Collapsed(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    if (out.size() > kMaxCardText) {
        // A cut in the middle of a UTF-8 sequence is taken back to the sequence's start.
        std::size_t end = kMaxCardText;
        while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
        // When the cut falls on a continuation byte, end has backed onto the lead byte, which is
        // dropped along with its tail. The text therefore stays valid UTF-8 and holds at most 2000
        // bytes.
        out.resize(end);
    }
    return out;
}

}  // namespace

LinkCard ReadLinkCard(std::string_view page, std::string_view pageUrl, std::string_view declared) {
    LinkCard card;
    const std::string charset = IconvCharset(PageCharset(page, declared));
    // An empty charset name falls back to UTF-8.
    HtmlDoc doc = ParseHtml(page, charset.empty() ? "UTF-8" : charset.c_str());
    // A page libxml2 cannot parse gives an empty card.
    if (!doc) return card;
    std::string ogTitle, ogDescription, ogImage, description, title;
    bool seenTitle = false;
    // Siblings are pushed before children, so children are popped first and nodes are visited in
    // document order.
    std::vector<xmlNode*> pending;
    if (doc->children) pending.push_back(doc->children);
    while (!pending.empty()) {
        xmlNode* node = pending.back();
        pending.pop_back();
        if (node->next) pending.push_back(node->next);
        if (node->type != XML_ELEMENT_NODE) continue;
        const std::string name = Name(node);
        if (name == "meta") {
            // Open Graph uses property= and plain meta uses name=; keys are compared lower-cased,
            // and a missing content counts as empty.
            const std::string key = Lower(Attribute(node, "property").value_or(Attribute(node, "name").value_or("")));
            const std::string content = Attribute(node, "content").value_or("");
            std::string* slot = key == "og:title"         ? &ogTitle
                                : key == "og:description" ? &ogDescription
                                : key == "og:image"       ? &ogImage
                                : key == "description"    ? &description
                                                          : nullptr;
            // An empty content leaves the slot open, so a later tag with the same key can still
            // fill it.
            if (slot && slot->empty()) *slot = content;  // the first of each
        } else if (name == "title" && !seenTitle) {
            // Only the first <title> is read, even when it is empty.
            seenTitle = true;
            XmlText text(xmlNodeGetContent(node));
            if (text) title = reinterpret_cast<const char*>(text.get());
        }
        // Nothing in the body can be a card's; <svg><title> there is no page title.
        if (node->children && name != "body") pending.push_back(node->children);
    }
    card.title = Collapsed(ogTitle.empty() ? title : ogTitle);
    card.description = Collapsed(ogDescription.empty() ? description : ogDescription);
    if (!ogImage.empty())
        if (auto image = ResolveUrl(pageUrl, Collapsed(ogImage)); image && IsAbsoluteHttpUrl(*image)) card.image = *image;
    return card;
}

}  // namespace corvalle
