/*
 * Turns a reason a blog is not sent into the English line the command line prints, and remembers,
 * across one run's checks, the first blog index of each site URL. Check must be called in the
 * run's blog order, since the first call for a URL claims it.
 */
#include "blog_skip.h"

#include "feed_date.h"

namespace corvalle {

std::string Describe(const BlogSkip& skip) {
    switch (skip.why) {
        case BlogSkip::Why::NoSiteUrl: return "the blog has no site URL, so it is not sent";
        case BlogSkip::Why::SameSiteUrl:
            return "the same site URL as blog " + std::to_string(skip.sameAs) +
                   "; a run sends each site URL once, for its first blog";
        case BlogSkip::Why::NoFeed: return "the blog has no feed, so it is not announced in this mode";
        case BlogSkip::Why::FeedUnknown: return "its feed is not known, so it is not announced in this mode";
        case BlogSkip::Why::NoState: return "announce.json cannot be read, so the blog's news cannot be told";
        case BlogSkip::Why::MinimumInterval:
            // A missing `until` is still formatted, as time 0, rather than left out.
            return "announced less than the minimum interval ago; next after " + FormatUtc(skip.until.value_or(0));
        case BlogSkip::Why::NetworkWait:
            return "what is new waits for an account its network asked to wait; next after " +
                   FormatUtc(skip.until.value_or(0));
        case BlogSkip::Why::NothingNew: {
            // Without `newest`, the feed listed no entry; the scheduled time is added to either
            // text.
            std::string why = skip.newest ? "no new entry since " + FormatUtc(*skip.newest) : "no entry in its feed";
            if (skip.scheduled) why += "; the next one is scheduled for " + FormatUtc(*skip.scheduled);
            return why;
        }
    }
    return {};
}

std::optional<BlogSkip> DistinctSites::Check(std::size_t index, const std::string& siteUtf8) {
    if (siteUtf8.empty()) return BlogSkip{BlogSkip::Why::NoSiteUrl};
    // emplace leaves an existing entry untouched, so `it` names the first blog with this site and
    // later duplicates never replace it.
    auto [it, added] = first_.emplace(siteUtf8, index);
    if (added) return std::nullopt;
    BlogSkip skip{BlogSkip::Why::SameSiteUrl};
    skip.sameAs = it->second;
    return skip;
}

}  // namespace corvalle
