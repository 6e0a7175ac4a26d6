// Why a run does not send a blog, and the rule that a run sends each site URL once.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace corvalle {

// Why a run does not send a blog at all, or sends it to no target.
struct BlogSkip {
    enum class Why {
        NoSiteUrl,        // the blog has no site URL
        SameSiteUrl,      // an earlier blog of the run has the same one: `sameAs`
        NoFeed,           // the user said the blog has no feed (news-only runs)
        FeedUnknown,      // its feed is not known (news-only runs)
        NothingNew,       // no entry its targets have not taken: `newest`, `scheduled`
        MinimumInterval,  // what is new waits for the minimum interval: `until`
        NetworkWait,      // what is new waits for an account whose network asked it to wait: `until`
        NoState,          // announce.json cannot be read, so news cannot be told
    };
    BlogSkip() = default;
    explicit BlogSkip(Why w) : why(w) {}
    Why why = Why::NothingNew;
    std::size_t sameAs = 0;
    std::optional<std::int64_t> newest, scheduled, until;
};

// The reason in English, as the command line prints it.
std::string Describe(const BlogSkip& skip);

// Each site URL's first blog in a run, so that a run sends each site URL once.
class DistinctSites {
public:
    // Why the blog at `index` (site URL in UTF-8) is not sent: it has no site URL, or an
    // earlier blog of the run had the same one. Nothing when it is sent.
    std::optional<BlogSkip> Check(std::size_t index, const std::string& siteUtf8);

private:
    std::map<std::string, std::size_t> first_;
};

}  // namespace corvalle
