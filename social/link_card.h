// What a link card shows of a page: its Open Graph title, description and image, or its
// <title>, read with libxml2's HTML parser.
#pragma once

#include <string>
#include <string_view>

namespace corvalle {

struct LinkCard {
    std::string title, description;
    std::string image;  // absolute http(s) URL, or empty
    bool operator==(const LinkCard&) const = default;
};

// `declared` is the Content-Type's charset, as for PageCharset.
LinkCard ReadLinkCard(std::string_view page, std::string_view pageUrl, std::string_view declared);

}  // namespace corvalle
