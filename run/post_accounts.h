// The accounts a blog posts to. Attaching one takes the items the blog's feed lists at
// that moment as the account's baseline: they were news before the account was there,
// and a blogger attaching an account does not want its old posts flooding it.
#pragma once

#include "announce_state.h"
#include "social_account.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalle {

TargetKey AccountTarget(const SocialAccount& account);

// Sets the blog's accounts to `accounts` (in that order). Each one not attached before
// takes its baseline: the items known (those of `read` merged in, when a read was made
// for it) at `now`; when no item was ever known, the first read's.
void AttachAccounts(AnnounceBlog& entry, const std::vector<SocialAccount>& accounts, const FeedFetch* read,
                    std::int64_t now);

// The accounts of `entry.postTo` that `file` sets up, in that order.
std::vector<SocialAccount> PostAccounts(const AnnounceFile& file, const AnnounceBlog& entry);

// Names in a `--post-to` list ("a,b"), in order and each once; empty for "none".
std::vector<std::string> AccountNames(const std::string& list);

}  // namespace corvalle
