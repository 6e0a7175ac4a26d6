// The exact text an account would post for an item, as a dry run shows it: the item's
// page read for its title and summary (it must answer 200 first, as for a real post),
// and, for Mastodon, the instance's limits. Nothing is posted and no secret is needed.
#pragma once

#include "run_time_limit.h"
#include "social_account.h"

#include <cstdint>
#include <string>

namespace corvalle {

struct PostPreview {
    std::string text;     // the post, when it can be made now
    std::string problem;  // else why not (the page does not answer 200, the text cannot fit)
};

PostPreview PreviewPost(const SocialAccount& account, const std::string& postTemplate, const std::string& blogUtf8,
                        const std::string& link, const RunTimeLimit& limit, std::int64_t now);

}  // namespace corvalle
