// One weblogUpdates.ping exchange with one ping server.
#pragma once

#include "http_client.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

// The header block the program sends, lines in order, each ending in CR LF.
std::string BuildPingHeaderBlock(std::string_view host, std::string_view siteUrl);

// The XML-RPC body. The site URL (CP932) is converted to UTF-8 and XML-escaped in it.
std::string BuildPingBody(std::string_view encodedTitle, std::string_view siteUrl);

// The XML-RPC body of weblogUpdates.extendedPing: the blog's name, its site URL, the
// site URL again as the URL to check, and its feed's URL, all UTF-8 and XML-escaped.
std::string BuildExtendedPingBody(std::string_view nameUtf8, std::string_view siteUtf8, std::string_view feedUtf8);

// The HTTP request of one ping, or why it cannot be sent (nothing goes out then).
struct PingRequest {
    std::optional<HttpRequest> request;
    HttpOutcome refusal;
};
PingRequest MakePingRequest(const std::string& strServerUrl, const std::string& strSiteUrl,
                            const std::string& strEncodedTitle);
// The same for a server URL parsed once for many blogs.
PingRequest MakePingRequest(const UrlParts& server, const std::string& strSiteUrl, const std::string& strEncodedTitle);
// weblogUpdates.extendedPing with the same header block: `siteCp932` as stored (the
// Referer line keeps its bytes), the name and the feed URL in UTF-8.
PingRequest MakeExtendedPingRequest(const UrlParts& server, const std::string& siteCp932, const std::string& nameUtf8,
                                    const std::string& feedUtf8);

// The whole exchange with its outcome: whether it completed, the HTTP status and why it
// failed. `strResult` receives the body without line feeds, captured through the
// `scratch` file. Raising `cancel` ends the exchange within a fraction of a second.
HttpOutcome SendPingWithOutcome(const std::filesystem::path& scratch, const std::string& strServerUrl,
                                const std::string& strSiteUrl, const std::string& strEncodedTitle,
                                std::string& strResult, const std::atomic<bool>* cancel = nullptr);

// True when the request was sent and its response captured.
bool SendPing(const std::filesystem::path& scratch, std::string strServerUrl, std::string strSiteUrl,
              std::string strEncodedTitle, std::string& strResult);

}  // namespace corvalle
