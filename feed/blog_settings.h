// Changing a blog's settings: its feed and IndexNow key in "announce.json", beside its
// title and site URL in "rssdata.dat". The window's 「ブログの設定」 and `corvalle-cli
// blogs set` change a blog through here, in one order: announce.json first (the entry
// carried over to a new site URL, then the feed and key changes), then the blog file,
// then the old site's entry goes once no blog has that site any more. A crash between
// the saves leaves at worst an entry that no blog uses.
#pragma once

#include "announce_file.h"
#include "blog_feed.h"
#include "blog_list.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

// What becomes of a blog's feed.
struct FeedChange {
    enum class Kind {
        Keep,     // as it is
        Found,    // what a look at the site page found (`finding`); a page that named no
                  // feed, or could not be read, leaves the feed unknown
        Unknown,  // not known: the next run looks at the site page, as for a new blog
        Set,      // the user's URL (`url`), with the hubs and self URL of `read` when it was read
        None,     // the blog has no feed
    };
    Kind kind = Kind::Keep;
    FeedFinding finding;
    std::string url;
    std::optional<FeedFetch> read;
};

struct SettingsChange {
    FeedChange feed;
    std::optional<std::string> key;          // the IndexNow key; empty takes it away
    std::optional<std::string> keyLocation;  // where the key is published; empty: the default
    bool any() const { return feed.kind != FeedChange::Kind::Keep || key || keyLocation; }
};

// Makes `change` in a blog's entry.
void ApplySettingsChange(AnnounceBlog& entry, const SettingsChange& change, std::int64_t now);

// The first save, in `file`: gives `newSite` the entry of `oldSite` when the site URL
// changes (see AnnounceFile::CopyBlog; nothing is copied from or to an empty one), then
// makes `change` in the entry of `newSite`, then lets `more` make its changes in the same
// write (false from it writes nothing). `after` holds the file as it stands afterwards;
// when there is nothing to do, nothing is read or written and it stays as it was.
tl::expected<void, AnnounceProblem> WriteSettingsChange(const std::filesystem::path& file, std::string_view oldSite,
                                                        std::string_view newSite, const SettingsChange& change,
                                                        std::int64_t now, AnnounceFile& after,
                                                        const std::function<bool(AnnounceFile&)>& more = {});

// The last save, for a blog whose site URL changed: removes the entry of `site` from
// `file` when it has one. The caller makes sure that no blog has `site` any more.
tl::expected<void, AnnounceProblem> ForgetSiteEntry(const std::filesystem::path& file, std::string_view site);

// True when a blog of `blogs` (other than the one at `except`) has the site URL `siteUtf8`.
bool SiteInUse(const BlogList& blogs, std::string_view siteUtf8, std::optional<std::size_t> except = std::nullopt);

}  // namespace corvalle
