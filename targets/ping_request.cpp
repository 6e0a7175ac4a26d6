/*
 * Builds the XML-RPC requests for weblogUpdates.ping and weblogUpdates.extendedPing, and runs the
 * classic ping exchange. Both bodies come from string builders that escape their values. Both
 * requests go through XmlRpcRequest, which refuses an unparsed server URL or a header value
 * holding a control byte before anything is sent, and otherwise attaches the same header lines.
 * SendPingWithOutcome joins building and sending and captures the reply through a scratch file;
 * SendPing reduces that outcome to whether it completed.
 */
#include "ping_request.h"

#include "codepage.h"
#include "response_capture.h"

#include <string>

namespace corvalle {

namespace {

// Only &, < and > are escaped and quotes are left as they are, which suffices for text between
// tags. For example, a<b&c becomes a&lt;b&amp;c.
std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// Flags C0 control bytes and DEL. A CR or LF in a header value would end the header line early.
bool HasControlByte(std::string_view value) {
    for (char c : value) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

// The header lines of a ping, without their line ends, as the HTTP client takes them.
std::vector<std::string> PingHeaderLines(std::string_view host, std::string_view siteUrl) {
    // The six lines come in a fixed order with Referer last, and XmlRpcRequest relies on that when
    // it replaces the Referer line for an empty site URL.
    std::vector<std::string> lines;
    lines.reserve(6);
    lines.push_back("Host: " + std::string(host));
    lines.push_back("User-Agent: " + std::string(kUserAgent));
    lines.emplace_back("Accept: text/xml");
    lines.emplace_back("Accept-Charset: Shift_JIS,utf-8;q=0.7,*;q=0.7");
    lines.emplace_back("Content-type: text/xml");
    lines.push_back("Referer: " + std::string(siteUrl));
    return lines;
}

}  // namespace

std::string BuildPingHeaderBlock(std::string_view host, std::string_view siteUrl) {
    std::string block;
    // Each line gets its own CR LF, so the block ends with one after Referer and has no blank line
    // after it.
    for (const std::string& line : PingHeaderLines(host, siteUrl)) block += line + "\r\n";
    return block;
}

std::string BuildPingBody(std::string_view encodedTitle, std::string_view siteUrl) {
    std::string body;
    body += "<?xml version=\"1.0\"?>\r\n"
            "<methodCall>\r\n"
            "<methodName>weblogUpdates.ping</methodName>\r\n"
            "<params>\r\n"
            "<param><value><string>";
    // The title goes in exactly as given, with no conversion or escaping, unlike the site URL
    // below.
    body += encodedTitle;
    body += "</string></value></param>\r\n"
            "<param><value><string>";
    body += XmlEscape(Cp932ToUtf8(siteUrl));
    body += "</string></value></param>\r\n"
            "</params>\r\n"
            "</methodCall>\r\n";
    return body;
}

std::string BuildExtendedPingBody(std::string_view nameUtf8, std::string_view siteUtf8, std::string_view feedUtf8) {
    std::string body = "<?xml version=\"1.0\"?>\r\n"
                       "<methodCall>\r\n"
                       "<methodName>weblogUpdates.extendedPing</methodName>\r\n"
                       "<params>\r\n";
    // siteUtf8 appears twice in the list and fills the second and third params.
    for (std::string_view value : {nameUtf8, siteUtf8, siteUtf8, feedUtf8}) {
        body += "<param><value><string>";
        body += XmlEscape(value);
        body += "</string></value></param>\r\n";
    }
    body += "</params>\r\n"
            "</methodCall>\r\n";
    return body;
}

PingRequest MakePingRequest(const std::string& strServerUrl, const std::string& strSiteUrl,
                            const std::string& strEncodedTitle) {
    return MakePingRequest(ParseUrl(strServerUrl), strSiteUrl, strEncodedTitle);
}

namespace {
// The request to `url` with the ping's header block and `body`, or why none can be sent.
PingRequest XmlRpcRequest(const UrlParts& url, const std::string& strSiteUrl, std::string body) {
    // A refusal carries no request, so the caller sends nothing and reports this HttpOutcome
    // instead.
    if (!url.parsed) return {std::nullopt, HttpOutcome::Failure(TransferError::BadUrl, "the server URL cannot be parsed")};
    // Only the host and the site URL are checked, because they are the values that enter header
    // lines; the title goes only into the body.
    if (HasControlByte(url.host) || HasControlByte(strSiteUrl))
        return {std::nullopt, HttpOutcome::Failure(TransferError::UnsafeHeader, "a header value holds a control character")};

    // Only https goes over TLS; any other scheme is sent as plain HTTP.
    HttpRequest request;
    request.url = (url.scheme == "https" ? "https://" : "http://") + url.host + ":" +
                  std::to_string(url.port) + url.object;
    request.headerLines = PingHeaderLines(url.host, strSiteUrl);
    // libcurl drops a header given with an empty value; "Referer;" sends it empty.
    if (strSiteUrl.empty()) request.headerLines.back() = "Referer;";
    request.post = true;
    request.body = std::move(body);
    request.limits = kPingLimits;
    return {std::move(request), {}};
}
}  // namespace

PingRequest MakePingRequest(const UrlParts& url, const std::string& strSiteUrl, const std::string& strEncodedTitle) {
    return XmlRpcRequest(url, strSiteUrl, BuildPingBody(strEncodedTitle, strSiteUrl));
}

PingRequest MakeExtendedPingRequest(const UrlParts& server, const std::string& siteCp932, const std::string& nameUtf8,
                                    const std::string& feedUtf8) {
    // The Referer line gets the stored CP932 bytes, while the body gets their UTF-8 conversion.
    return XmlRpcRequest(server, siteCp932, BuildExtendedPingBody(nameUtf8, Cp932ToUtf8(siteCp932), feedUtf8));
}

HttpOutcome SendPingWithOutcome(const std::filesystem::path& scratch, const std::string& strServerUrl,
                                const std::string& strSiteUrl, const std::string& strEncodedTitle,
                                std::string& strResult, const std::atomic<bool>* cancel) {
    // Cleared first, so a refused ping leaves no earlier answer in strResult.
    strResult.clear();
    PingRequest ping = MakePingRequest(strServerUrl, strSiteUrl, strEncodedTitle);
    if (!ping.request) return ping.refusal;
    // The cancel flag is attached after building, since MakePingRequest takes none.
    ping.request->cancel = cancel;
    return CaptureResponse(scratch, [&](const BodySink& sink) { return Exchange(*ping.request, sink); }, strResult);
}

bool SendPing(const std::filesystem::path& scratch, std::string strServerUrl, std::string strSiteUrl,
              std::string strEncodedTitle, std::string& strResult) {
    // The outcome's details are dropped, and only completed() is returned.
    return SendPingWithOutcome(scratch, strServerUrl, strSiteUrl, strEncodedTitle, strResult).completed();
}

}  // namespace corvalle
