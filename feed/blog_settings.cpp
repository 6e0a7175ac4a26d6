/*
 * Applies a blog's settings changes to its announce.json entry and saves them. ApplySettingsChange
 * edits one AnnounceBlog in memory. WriteSettingsChange runs the copy from the old site's entry,
 * that edit and the caller's `more` inside a single ChangeAnnounceFile write. ForgetSiteEntry
 * later removes the old site's entry, once SiteInUse shows that no blog still has that site.
 */
#include "blog_settings.h"

#include "codepage.h"
#include "feed_date.h"

namespace corvalle {

namespace {
// Clears the feed together with its hubs and self URL, which describe that feed and mean nothing
// without it.
void ForgetFeed(AnnounceBlog& entry, FeedSource source) {
    entry.feed.clear();
    entry.feedSource = source;
    entry.hubs.clear();
    entry.self.clear();
}
}  // namespace

void ApplySettingsChange(AnnounceBlog& entry, const SettingsChange& change, std::int64_t now) {
    const FeedChange& feed = change.feed;
    switch (feed.kind) {
        case FeedChange::Kind::Keep: break;
        case FeedChange::Kind::Found:
            if (feed.finding.discovery) {
                // Resetting to Unknown first lets RecordFinding take the found feed even when the
                // source was Set or None, since it leaves those alone.
                entry.feedSource = FeedSource::Unknown;  // what the page names, whatever was decided before
                RecordFinding(entry, feed.finding, now);
            } else {
                // A page that named no feed and one that could not be read both leave the feed
                // unknown here, unlike RecordFinding, which keeps a feed when the page failed. The
                // stamped time stops the next run from looking again within a day.
                ForgetFeed(entry, FeedSource::Unknown);
                entry.state[kDiscoveryTriedKey] = FormatUtc(now);
            }
            break;
        case FeedChange::Kind::Unknown:
            ForgetFeed(entry, FeedSource::Unknown);
            entry.state.erase(kDiscoveryTriedKey);  // so that the next run looks
            break;
        case FeedChange::Kind::Set:
            // Hubs and self URL from a different URL are dropped; the same URL keeps them unless
            // `read` supplies new ones.
            if (entry.feed != feed.url) {
                entry.hubs.clear();
                entry.self.clear();
            }
            entry.feed = feed.url;
            entry.feedSource = FeedSource::Set;
            if (feed.read && *feed.read) RecordFeedLinks(entry, feed.read->feed);
            break;
        case FeedChange::Kind::None: ForgetFeed(entry, FeedSource::None); break;
    }
    if (change.key) entry.indexNowKey = *change.key;
    if (change.keyLocation) entry.indexNowKeyLocation = *change.keyLocation;
}

tl::expected<void, AnnounceProblem> WriteSettingsChange(const std::filesystem::path& file, std::string_view oldSite,
                                                        std::string_view newSite, const SettingsChange& change,
                                                        std::int64_t now, AnnounceFile& after,
                                                        const std::function<bool(AnnounceFile&)>& more) {
    // Copies only when both URLs are given and differ; a blog moving from an empty site URL copies
    // nothing.
    const bool copy = oldSite != newSite && !oldSite.empty() && !newSite.empty();
    const bool apply = change.any() && !newSite.empty();
    // With nothing to copy, apply or add, it returns before ChangeAnnounceFile, so the file is
    // neither read nor written and `after` is untouched.
    if (!copy && !apply && !more) return {};
    return ChangeAnnounceFile(file, after, [&](AnnounceFile& a) {
        if (copy) a.CopyBlog(oldSite, newSite);
        if (apply) {
            AnnounceBlog entry = a.Blog(newSite);
            ApplySettingsChange(entry, change, now);
            a.SetBlog(newSite, entry);
        }
        // Without `more` the write goes ahead; with it, its answer alone decides, so false from it
        // writes nothing, copy and apply included.
        return !more || more(a);
    });
}

tl::expected<void, AnnounceProblem> ForgetSiteEntry(const std::filesystem::path& file, std::string_view site) {
    // Locking would make a file where there is none.
    std::error_code ec;
    if (site.empty() || !std::filesystem::exists(file, ec)) return {};
    AnnounceFile announce;
    return ChangeAnnounceFile(file, announce, [&](AnnounceFile& a) {
        // False when the site has no entry, so nothing is written.
        if (!a.HasBlog(site)) return false;
        a.RemoveBlog(site);
        return true;
    });
}

bool SiteInUse(const BlogList& blogs, std::string_view siteUtf8, std::optional<std::size_t> except) {
    for (std::size_t i = 0; i < blogs.size(); ++i)
        if (i != except && Cp932ToUtf8(blogs.Url(i)) == siteUtf8) return true;
    return false;
}

}  // namespace corvalle
