// URLs as links name them: resolved against the page or feed they appear in, with
// libcurl's URL API, the same parser every exchange goes through.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

// `reference` (a link's href, a feed's link text) made absolute against `base`, as a
// browser does: blanks around it and tabs and line feeds within it are dropped, spaces
// and bytes from 0x80 up are percent-encoded, an empty reference is the base itself and
// "#part" keeps the base's path and query. Nothing when either does not parse.
std::optional<std::string> ResolveUrl(std::string_view base, std::string_view reference);

// True for an absolute http or https URL with a host ("http://example.com/blog/"), as
// a blog's site, its feed and every address Corvalle sends to must be.
bool IsAbsoluteHttpUrl(std::string_view url);

}  // namespace corvalle
