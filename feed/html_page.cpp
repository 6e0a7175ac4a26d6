/*
 * Wraps libxml2's HTML parser: ParseHtml returns an owned document, and Attribute copies a value
 * out and frees libxml2's string.
 */
#include "html_page.h"

#include <limits>
#include <mutex>

namespace corvalle {

HtmlDoc ParseHtml(std::string_view bytes, const char* encoding) {
    static std::once_flag initialised;
    // libxml2 is initialised once per process, by whichever thread parses first.
    std::call_once(initialised, [] { xmlInitParser(); });
    // htmlReadMemory takes an int length, so larger input gets null.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
    // IGNORE_ENC makes `encoding` override the page's own declaration.
    constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                             HTML_PARSE_IGNORE_ENC | HTML_PARSE_NODEFDTD;
    return HtmlDoc(htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, encoding, kOptions));
}

std::optional<std::string> Attribute(xmlNode* node, const char* name) {
    XmlText value(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
    if (!value) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value.get()));
}

}  // namespace corvalle
