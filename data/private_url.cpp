#include "private_url.h"

#include "curl_handle.h"
#include "ranking_sites.h"

#include <optional>

namespace corvalle {

namespace {

// The parts a display keeps, and whether each private one is there.
struct UrlView {
    std::string scheme, host, port, path;
    bool userInfo = false, query = false, fragment = false, rankingPath = false;
    bool anyPrivate() const { return userInfo || query || fragment || rankingPath; }
};

// Parsed as the internet client parses a server URL (ParseUrl), so that what is masked
// is what an exchange would send.
std::optional<UrlView> View(std::string_view url) {
    EnsureCurlGlobalInit();
    CurlUrl u(curl_url());
    if (!u) return std::nullopt;
    const std::string text(url);
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE;
    if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK) return std::nullopt;
    UrlView v;
    v.host = CurlUrlPart(u.get(), CURLUPART_HOST);
    if (v.host.empty()) return std::nullopt;
    v.scheme = CurlUrlPart(u.get(), CURLUPART_SCHEME);
    v.port = CurlUrlPart(u.get(), CURLUPART_PORT);
    v.path = CurlUrlPart(u.get(), CURLUPART_PATH);
    v.userInfo = !CurlUrlPart(u.get(), CURLUPART_USER).empty() || !CurlUrlPart(u.get(), CURLUPART_PASSWORD).empty() ||
                 !CurlUrlPart(u.get(), CURLUPART_OPTIONS).empty();
    v.query = !CurlUrlPart(u.get(), CURLUPART_QUERY).empty();
    v.fragment = !CurlUrlPart(u.get(), CURLUPART_FRAGMENT).empty();
    // "ping.blogmura.com." names the same host as "ping.blogmura.com".
    std::string_view host = v.host;
    if (host.size() > 1 && host.back() == '.') host.remove_suffix(1);
    v.rankingPath = IsRankingSiteHost(host) && !v.path.empty() && v.path != "/";
    return v;
}

}  // namespace

bool HasPrivatePart(std::string_view url) {
    const std::optional<UrlView> v = View(url);
    return !v || v->anyPrivate();
}

std::string MaskedUrl(std::string_view url) {
    const std::optional<UrlView> v = View(url);
    if (!v) return std::string(kMask);
    if (!v->anyPrivate()) return std::string(url);
    std::string shown = v->scheme + "://";
    if (v->userInfo) shown.append(kMask).append("@");
    shown += v->host;
    if (!v->port.empty()) shown += ":" + v->port;
    if (v->rankingPath)
        shown.append("/").append(kMask);
    else
        shown += v->path;
    if (v->query) shown.append("?").append(kMask);
    if (v->fragment) shown.append("#").append(kMask);
    return shown;
}

std::string RefusedLineShown(std::string_view typed) {
    return View(typed) ? MaskedUrl(typed) : std::string(typed);
}

}  // namespace corvalle
