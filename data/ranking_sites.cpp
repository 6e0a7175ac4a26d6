#include "ranking_sites.h"

#include <algorithm>
#include <array>

namespace corvalle {

namespace {

constexpr std::array<RankingSiteInfo, 3> kSites = {{
    {RankingSite::Blogmura, "blogmura", "ping.blogmura.com", true, false},
    {RankingSite::With2, "with2", "blog.with2.net", true, true},
    {RankingSite::Fc2, "fc2", "ping.fc2.com", false, false},
}};

std::string_view TrimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// RFC 3986's unreserved characters: they stand in a path as they are. A part of dots
// alone would be taken as "this folder" or "the folder above".
bool UrlSafe(std::string_view part) {
    auto unreserved = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_' || c == '~';
    };
    return std::all_of(part.begin(), part.end(), unreserved) &&
           !std::all_of(part.begin(), part.end(), [](char c) { return c == '.'; });
}

std::optional<RankingPartError> CheckPart(std::string_view part, bool taken) {
    if (!taken) return part.empty() ? std::nullopt : std::optional(RankingPartError::NotTaken);
    if (part.empty()) return RankingPartError::Missing;
    if (!UrlSafe(part)) return RankingPartError::NotUrlSafe;
    return std::nullopt;
}

}  // namespace

std::span<const RankingSiteInfo> RankingSites() { return kSites; }

const RankingSiteInfo& InfoOf(RankingSite site) {
    return *std::find_if(kSites.begin(), kSites.end(), [site](const RankingSiteInfo& i) { return i.site == site; });
}

std::optional<RankingSite> RankingSiteByPreset(std::string_view preset) {
    for (const RankingSiteInfo& info : kSites)
        if (preset == info.preset) return info.site;
    return std::nullopt;
}

bool IsRankingSiteHost(std::string_view host) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::any_of(kSites.begin(), kSites.end(), [&](const RankingSiteInfo& info) {
        const std::string_view known = info.host;
        return host.size() == known.size() &&
               std::equal(host.begin(), host.end(), known.begin(), [&](char a, char b) { return lower(a) == b; });
    });
}

RankingUrl BuildRankingUrl(RankingSite site, std::string_view id, std::string_view key) {
    const RankingSiteInfo& info = InfoOf(site);
    id = TrimBlanks(id);
    key = TrimBlanks(key);
    if (auto error = CheckPart(id, info.takesId)) return {{}, RankingRefusal{RankingPart::Id, *error}};
    if (auto error = CheckPart(key, info.takesKey)) return {{}, RankingRefusal{RankingPart::Key, *error}};
    const std::string base = std::string("https://") + info.host;
    switch (site) {
        case RankingSite::Blogmura: return {base + "/xmlrpc/" + std::string(id) + "/", std::nullopt};
        case RankingSite::With2: return {base + "/ping.php/" + std::string(id) + "/" + std::string(key), std::nullopt};
        case RankingSite::Fc2: break;
    }
    return {base + "/", std::nullopt};
}

}  // namespace corvalle
