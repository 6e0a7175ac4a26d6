// Downloads one page with an HTTP GET; the body comes back through the `scratch` file
// without line feeds.
#pragma once

#include "http_client.h"

#include <filesystem>
#include <string>

namespace corvalle {

inline constexpr const char* kOpenUrlError = "OpenURL Error";

// True when the response was received and read back completely.
bool FetchPage(const std::filesystem::path& scratch, std::string strUrl, std::string& strResult);

// The same, with the outcome and its reason: a URL that cannot be opened at all is a
// BadUrl whose message starts with "OpenURL Error", for the caller to show.
HttpOutcome FetchPageWithOutcome(const std::filesystem::path& scratch, const std::string& strUrl,
                                 std::string& strResult);

}  // namespace corvalle
