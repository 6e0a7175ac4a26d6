/*
 * Assembles the app.bsky.feed.post JSON from the post text, its link byte ranges, an optional
 * external card and languages. Facets, embed and langs are left out when empty.
 */
#include "bluesky_post.h"

namespace corvalle {

nlohmann::json PostRecord(const PostText& post, const std::string& link, const std::string& createdAt,
                          const std::optional<ExternalEmbed>& embed, const std::vector<std::string>& langs) {
    using json = nlohmann::json;
    json record{{"$type", "app.bsky.feed.post"}, {"text", post.text}, {"createdAt", createdAt}};
    json facets = json::array();
    // Every range gets its own facet pointing at the same `link`, so several spots in the text
    // share one URI.
    for (const ByteRange& range : post.links)
        facets.push_back({{"index", {{"byteStart", range.start}, {"byteEnd", range.end}}},
                          {"features", json::array({{{"$type", "app.bsky.richtext.facet#link"}, {"uri", link}}})}});
    if (!facets.empty()) record["facets"] = facets;
    if (embed) {
        json external{{"uri", embed->uri}, {"title", embed->card.title}, {"description", embed->card.description}};
        // A thumb appears only when an uploaded blob reference was given.
        if (embed->thumb) external["thumb"] = *embed->thumb;
        record["embed"] = {{"$type", "app.bsky.embed.external"}, {"external", external}};
    }
    if (!langs.empty()) record["langs"] = langs;
    return record;
}

}  // namespace corvalle
