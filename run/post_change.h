// Changing which accounts a blog posts to and with what template, as `corvalle-cli blogs
// set --post-to/--post-template` and the window's 「ブログの設定」 both do. Attaching an
// account takes its baseline (see AttachAccounts); detaching one keeps what was recorded
// for it, so attaching it again later does not post the items it already knew.
#pragma once

#include "announce_file.h"
#include "feed_fetch.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvalle {

struct PostChange {
    std::optional<std::vector<std::string>> postTo;  // account names in order; empty detaches all
    std::optional<std::string> postTemplate;         // the default is stored as empty
    bool any() const { return postTo || postTemplate; }
};

// Why a post change was not saved: an account it names is not set up (any more), or
// announce.json could not be changed.
struct MissingAccount {
    std::string name;
};
using PostChangeProblem = std::variant<MissingAccount, AnnounceProblem>;

// Makes `change` in the entry of `site` of `announce`. An account named that `announce`
// does not set up is returned, and nothing is changed then.
std::optional<std::string> ApplyPostChange(AnnounceFile& announce, std::string_view site, const PostChange& change,
                                           const FeedFetch* read, std::int64_t now);

// Makes `change` in the entry of `site` in `file`. `read` is a read of the blog's feed made
// for the baseline of accounts attached now; without one the items known are it. `after`
// holds the file as it stands afterwards.
tl::expected<void, PostChangeProblem> WritePostChange(const std::filesystem::path& file, std::string_view site,
                                                      const PostChange& change, const FeedFetch* read,
                                                      std::int64_t now, AnnounceFile& after);

}  // namespace corvalle
