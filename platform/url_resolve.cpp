/*
 * Resolves link references against a base and checks for absolute http(s) URLs through libcurl's
 * URL API. Each call makes its own handle after the global init, sets text on it with kFlags, and
 * reads back the whole URL or its host. Any part libcurl refuses gives nothing or false.
 */
#include "url_resolve.h"

#include "curl_handle.h"

#include <algorithm>
#include <cctype>

namespace corvalle {

namespace {

// With CURLU_URLENCODE, libcurl percent-encodes spaces and bytes from 0x80 up in each part it is
// given.
constexpr unsigned kFlags = CURLU_URLENCODE;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

std::optional<std::string> ResolveUrl(std::string_view base, std::string_view reference) {
    while (!reference.empty() && IsBlank(reference.front())) reference.remove_prefix(1);
    while (!reference.empty() && IsBlank(reference.back())) reference.remove_suffix(1);
    // Inner tabs, CRs and LFs are dropped, but inner spaces stay for kFlags to encode.
    std::string ref;
    for (char c : reference)
        if (c != '\t' && c != '\n' && c != '\r') ref += c;

    EnsureCurlGlobalInit();
    CurlUrl u(curl_url());
    if (!u) return std::nullopt;
    const std::string baseText(base);
    if (curl_url_set(u.get(), CURLUPART_URL, baseText.c_str(), kFlags) != CURLUE_OK) return std::nullopt;
    // libcurl takes an empty reference or a bare fragment as a path; RFC 3986 keeps the
    // base's path and query for both.
    if (ref.empty() || ref.front() == '#') {
        if (curl_url_set(u.get(), CURLUPART_FRAGMENT, ref.empty() ? nullptr : ref.c_str() + 1, kFlags) != CURLUE_OK)
            return std::nullopt;
    } else if (curl_url_set(u.get(), CURLUPART_URL, ref.c_str(), kFlags) != CURLUE_OK) {
        return std::nullopt;
    }
    std::string out = CurlUrlPart(u.get(), CURLUPART_URL);
    if (out.empty()) return std::nullopt;
    return out;
}

bool IsAbsoluteHttpUrl(std::string_view url) {
    // libcurl also takes "http:/host"; a URL people type and servers read has "//".
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) return false;
    EnsureCurlGlobalInit();
    CurlUrl u(curl_url());
    const std::string text(url);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), kFlags) != CURLUE_OK) return false;
    // A URL libcurl parses can still lack a host, so only one with a non-empty host counts.
    return !CurlUrlPart(u.get(), CURLUPART_HOST).empty();
}

}  // namespace corvalle
