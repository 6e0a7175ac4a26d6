// A page read with libxml2's HTML parser, forgiving as a browser is, for the code that
// looks into site and item pages (a feed's link, a link card).
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XmlTextFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using HtmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;
using XmlText = std::unique_ptr<xmlChar, XmlTextFree>;

// Parses `bytes` as HTML in `encoding` (a name libxml2 knows), whatever the page says;
// never touches the network. Null when the page is too large for libxml2.
HtmlDoc ParseHtml(std::string_view bytes, const char* encoding);

// The attribute's value, when the element has it.
std::optional<std::string> Attribute(xmlNode* node, const char* name);

}  // namespace corvalle
