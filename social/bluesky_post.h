// The app.bsky.feed.post record of a post: its text, a link facet over each link (UTF-8
// byte offsets), and an app.bsky.embed.external card.
#pragma once

#include "link_card.h"
#include "post_text.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace corvalle {

struct ExternalEmbed {
    std::string uri;
    LinkCard card;
    std::optional<nlohmann::json> thumb;  // the blob reference uploadBlob gave
};

// `createdAt` as "2026-05-01T12:00:00Z"; `langs` such as {"ja"} (none: left out).
nlohmann::json PostRecord(const PostText& post, const std::string& link, const std::string& createdAt,
                          const std::optional<ExternalEmbed>& embed, const std::vector<std::string>& langs);

}  // namespace corvalle
