// One weblogUpdates.ping exchange with one ping server.
#pragma once

#include "http_client.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

// The header block the program sends, lines in order, each ending in CR LF.
std::string BuildPingHeaderBlock(std::string_view host, std::string_view siteUrl);

// The XML-RPC body. The site URL (CP932) is converted to UTF-8 and XML-escaped in it.
std::string BuildPingBody(std::string_view encodedTitle, std::string_view siteUrl);

// The HTTP request of one ping, or why it cannot be sent (nothing goes out then).
struct PingRequest {
    std::optional<HttpRequest> request;
    HttpOutcome refusal;
};
PingRequest MakePingRequest(const std::string& strServerUrl, const std::string& strSiteUrl,
                            const std::string& strEncodedTitle);
// The same for a server URL parsed once for many blogs.
PingRequest MakePingRequest(const UrlParts& server, const std::string& strSiteUrl, const std::string& strEncodedTitle);

// The whole exchange with its outcome: whether it completed, the HTTP status and why it
// failed. `strResult` receives the body without line feeds. Raising `cancel` ends the
// exchange within a fraction of a second.
HttpOutcome SendPingWithOutcome(const std::string& strServerUrl, const std::string& strSiteUrl,
                                const std::string& strEncodedTitle, std::string& strResult,
                                const std::atomic<bool>* cancel = nullptr);

// True when the request was sent and its response captured.
bool SendPing(std::string strServerUrl, std::string strSiteUrl, std::string strEncodedTitle,
              std::string& strResult);

}  // namespace corvalle
