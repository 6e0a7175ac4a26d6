// Whether a blog's IndexNow key location vouches for any page its feed lists: a key
// location in another folder, host or scheme than the blog's pages is accepted by every
// form check, yet IndexNow then never has a URL to send. `blogs set` and the window's
// 「ブログの設定」 warn of it.
#pragma once

#include "announce_file.h"
#include "feed_fetch.h"

#include <string>
#include <vector>

namespace corvalle {

// The links of the feed's items as known: those of `read` when it is a fresh read, else
// those stored in the blog's entry from earlier reads.
std::vector<std::string> KnownItemLinks(const AnnounceBlog& entry, const FeedFetch* read = nullptr);

enum class KeyCoverage {
    Unknown,  // no item link is known: nothing to tell
    Some,     // it covers at least one
    None,     // it covers none: IndexNow will send nothing
};
KeyCoverage KeyLocationCoverage(const std::string& keyLocation, const std::vector<std::string>& links);

}  // namespace corvalle
