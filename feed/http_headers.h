// Reading the header values feeds and pages come with: the media type and its charset,
// and the links of HTTP Link headers (RFC 8288).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvalle {

// "text/html" of "Text/HTML; charset=Shift_JIS": lower case, parameters dropped.
std::string MediaType(std::string_view contentType);

// The value of parameter `name` (any case) of a Content-Type, unquoted; empty when none.
std::string MediaTypeParameter(std::string_view contentType, std::string_view name);

struct HeaderLink {
    std::string target;              // as written between < and >, not yet resolved
    std::vector<std::string> rels;   // the rel parameter's relation types, lower case
};

// Every link of one Link header value: `<https://hub.example/>; rel="hub", <...>; rel=self`.
// A malformed link is skipped and the rest read on.
std::vector<HeaderLink> ParseLinkHeader(std::string_view value);

}  // namespace corvalle
