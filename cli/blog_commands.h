// The parts of `corvalle-cli blogs` that work on a blog's feed and announce.json entry.
#pragma once

#include "announce_file.h"
#include "context.h"
#include "blog_feed.h"
#include "blog_list.h"
#include "options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace corvalle::cli {

extern const char* const kBlogsHelp;

int RunBlogsShow(const Context& cx, const Args& args);
int RunBlogsSet(const Context& cx, const Args& args);
int RunBlogsDiscover(const Context& cx, const Args& args);

// A blog named on the command line.
struct BlogRef {
    std::size_t index = 0;
    std::string site;   // UTF-8
    std::string title;  // UTF-8
};

// `arg` is the index as `blogs` prints it, or a site URL (the first blog with it).
// The message says what names no blog.
std::variant<BlogRef, std::string> FindBlog(const BlogList& blogs, const std::string& arg);

// Records `finding` for the blog at `site` in announce.json; the reason when it could not.
std::optional<std::string> RecordFindings(const Context& cx, const std::vector<std::pair<std::string, FeedFinding>>& findings,
                                          std::int64_t now);

// Warns on stderr when the feed a finding names could not be read.
void WarnUnreadFeed(const Context& cx, const FeedFinding& finding);

}  // namespace corvalle::cli
