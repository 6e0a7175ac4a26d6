/*
 * Applies a change to a blog's accounts or post template. ApplyPostChange works on an AnnounceFile
 * in memory. WritePostChange runs it inside ChangeAnnounceFile, so the change is made against the
 * file as it stands at that moment.
 */
#include "post_change.h"

#include "post_accounts.h"
#include "post_text.h"

namespace corvalle {

std::optional<std::string> ApplyPostChange(AnnounceFile& announce, std::string_view site, const PostChange& change,
                                           const FeedFetch* read, std::int64_t now) {
    // Nothing to change, or no site, returns nullopt, which callers take as success.
    if (!change.any() || site.empty()) return std::nullopt;
    AnnounceBlog entry = announce.Blog(site);
    if (change.postTo) {
        std::vector<SocialAccount> accounts;
        // Every name is resolved before anything is attached. A missing one returns before
        // SetBlog, so the stored entry is not changed.
        for (const std::string& name : *change.postTo) {
            auto account = announce.Account(name);
            if (!account) return name;
            accounts.push_back(std::move(*account));
        }
        AttachAccounts(entry, accounts, read, now);
    }
    if (change.postTemplate)
        entry.postTemplate = *change.postTemplate == kDefaultPostTemplate ? std::string() : *change.postTemplate;
    announce.SetBlog(site, entry);
    return std::nullopt;
}

tl::expected<void, PostChangeProblem> WritePostChange(const std::filesystem::path& file, std::string_view site,
                                                      const PostChange& change, const FeedFetch* read,
                                                      std::int64_t now, AnnounceFile& after) {
    if (!change.any() || site.empty()) return {};
    std::optional<std::string> missing;
    // Named from the file as it is now: an account removed meanwhile is not attached.
    auto written = ChangeAnnounceFile(file, after, [&](AnnounceFile& a) {
        missing = ApplyPostChange(a, site, change, read, now);
        // The callback's result tells whether the change was made.
        return !missing;
    });
    // A missing account is reported ahead of any error from writing the file.
    if (missing) return tl::unexpected(PostChangeProblem(MissingAccount{std::move(*missing)}));
    if (!written) return tl::unexpected(PostChangeProblem(std::move(written.error())));
    return {};
}

}  // namespace corvalle
