// The private part of a server URL: a blog ranking site's member id (and key) in its
// path, and any URL's user-info, query and fragment. Every display and the run log show
// a server URL through MaskedUrl; only "ping.txt" and the field that edits a line hold
// it whole.
#pragma once

#include <string>
#include <string_view>

namespace corvalle {

// What stands for a private part: U+2026 HORIZONTAL ELLIPSIS.
inline constexpr std::string_view kMask = "\xE2\x80\xA6";

// True when `url` (UTF-8 or ASCII) has a private part, or does not parse as a URL (what
// of it is private cannot be told then).
bool HasPrivatePart(std::string_view url);

// `url` with each private part shown as the mask, read with libcurl's URL API as an
// exchange reads it:
//   https://ping.blogmura.com/xmlrpc/ID/  ->  https://ping.blogmura.com/…
//   http://user:pass@host/RPC2            ->  http://…@host/RPC2
//   http://host/ping?token=T              ->  http://host/ping?…
// The scheme, host and port always stay, so a reader can tell the servers apart. A URL
// without a private part comes back unchanged, byte for byte, and masking a masked URL
// changes nothing. A text that does not parse is the mask alone: nothing of it can be
// shown without knowing which of it is private.
std::string MaskedUrl(std::string_view url);

// A line the user typed that was refused, as a message names it: masked when it is a URL,
// as typed when it is none (it never became a server, and the user must find it).
std::string RefusedLineShown(std::string_view typed);

}  // namespace corvalle
