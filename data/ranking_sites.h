// The blog ranking sites that take pings at an address of the member's own: which sites
// there are, how their ping URL is built from the member's id (and key), and what an id
// or a key may hold. The window's 「ランキングサイト」 and `corvalle-cli servers add
// --preset` both build their URL here, so both add the same line to "ping.txt".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvalle {

enum class RankingSite { Blogmura, With2, Fc2 };

struct RankingSiteInfo {
    RankingSite site;
    const char* preset;  // the name `servers add --preset` takes
    const char* host;    // where its pings go
    bool takesId;        // the URL holds the member's id
    bool takesKey;       // and a key of the member's
};

// Every site, in the order the window lists them.
std::span<const RankingSiteInfo> RankingSites();
const RankingSiteInfo& InfoOf(RankingSite site);
// The site a preset name names ("blogmura", "with2", "fc2"), exactly as written.
std::optional<RankingSite> RankingSiteByPreset(std::string_view preset);
// True when `host` is a ranking site's: its URLs hold a member's id (and key) in the path.
bool IsRankingSiteHost(std::string_view host);

// Why an id or a key cannot go into the URL.
enum class RankingPartError {
    Missing,     // the site needs it and it is empty
    NotUrlSafe,  // a character other than A-Z a-z 0-9 - . _ ~, or only dots
    NotTaken,    // given to a site that takes none
};
enum class RankingPart { Id, Key };
struct RankingRefusal {
    RankingPart part;
    RankingPartError error;
};

struct RankingUrl {
    std::string url;                        // ASCII, when built
    std::optional<RankingRefusal> refusal;  // else why not (the id is checked first)
};
// The site's ping URL for `id` and `key` (UTF-8, as typed; blanks around them dropped).
// A site that takes no id (or key) refuses a non-empty one, so nothing typed is lost
// without a word.
RankingUrl BuildRankingUrl(RankingSite site, std::string_view id, std::string_view key);

}  // namespace corvalle
