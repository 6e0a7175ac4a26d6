/*
 * Links a blog to the social accounts it posts to. AttachAccounts first merges a fresh, changed
 * read into the stored items. Each newly added account then takes those items as its baseline, so
 * older items never become news for it.
 */
#include "post_accounts.h"

#include <algorithm>

namespace corvalle {

TargetKey AccountTarget(const SocialAccount& account) {
    // Every kind other than Bluesky is treated as Mastodon.
    return account.kind == AccountKind::Bluesky ? BlueskyTarget(account.name) : MastodonTarget(account.name);
}

void AttachAccounts(AnnounceBlog& entry, const std::vector<SocialAccount>& accounts, const FeedFetch* read,
                    std::int64_t now) {
    AnnounceState state = AnnounceState::From(entry.state);
    // A 304 or a failed read leaves the stored items as the baseline.
    if (read && *read && !read->notModified) {
        state.items = MergeItems(state.items, read->feed.items, now).items;
        state.hasItems = true;
    }
    std::vector<std::string> names;
    for (const SocialAccount& account : accounts) {
        names.push_back(account.name);
        // Only names missing from the old postTo take a baseline; accounts kept keep their record.
        if (std::find(entry.postTo.begin(), entry.postTo.end(), account.name) == entry.postTo.end())
            TakeBaseline(state, AccountTarget(account).Stored(), now);
    }
    // Detached accounts leave postTo, but their state is kept.
    entry.postTo = std::move(names);
    state.Into(entry.state);
}

std::vector<SocialAccount> PostAccounts(const AnnounceFile& file, const AnnounceBlog& entry) {
    std::vector<SocialAccount> accounts;
    // Names the file no longer sets up are dropped without notice.
    for (const std::string& name : entry.postTo)
        if (auto account = file.Account(name)) accounts.push_back(std::move(*account));
    return accounts;
}

std::vector<std::string> AccountNames(const std::string& list) {
    std::vector<std::string> names;
    if (list == "none") return names;
    std::size_t start = 0;
    // `<=` keeps a trailing empty name: "a,,b,a" gives "a", "", "b", and "" gives one empty name.
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        std::string name = list.substr(start, comma - start);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
        start = comma + 1;
    }
    return names;
}

}  // namespace corvalle
