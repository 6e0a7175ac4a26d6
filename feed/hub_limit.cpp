/*
 * Filters a feed's hub URLs to at most kMaxHubs http(s) ones, keeping their order.
 */
#include "hub_limit.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace corvalle {

bool IsUsableHub(const std::string& url) {
    auto startsWith = [&](std::string_view prefix) {
        return url.size() > prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), url.begin(),
                          [](char p, char c) { return p == std::tolower(static_cast<unsigned char>(c)); });
    };
    return startsWith("http://") || startsWith("https://");
}

std::size_t KeepUsableHubs(std::vector<std::string>& hubs) {
    std::vector<std::string> kept;
    for (std::string& hub : hubs)
        if (kept.size() < kMaxHubs && IsUsableHub(hub)) kept.push_back(std::move(hub));
    // The count includes usable hubs past the limit: 20 https hubs plus 2 ftp hubs keep 16 and
    // return 6.
    const std::size_t dropped = hubs.size() - kept.size();
    hubs = std::move(kept);
    return dropped;
}

}  // namespace corvalle
