/*
 * Turns a command-line blog argument into a BlogRef, records feed findings in announce.json and
 * warns about feeds that could not be read. FindBlog converts the list's CP932 URLs and titles to
 * UTF-8, both to compare them and to return them. RecordFindings gathers every finding into one
 * AnnounceRecords and then writes once.
 */
#include "blog_commands.h"

#include "announce_records.h"

#include "codepage.h"
#include "commands.h"

#include <iostream>
#include <limits>

namespace corvalle::cli {

std::variant<BlogRef, std::string> FindBlog(const BlogList& blogs, const std::string& arg) {
    auto make = [&](std::size_t i) {
        return BlogRef{i, Cp932ToUtf8(blogs.Url(i)), Cp932ToUtf8(blogs.Title(i))};
    };
    // Any argument that parses as a number is taken as an index and never as a URL: with 3 blogs,
    // "5" is an error even if some site URL were "5".
    if (auto index = ParseNumber<std::size_t>(arg, 0, std::numeric_limits<std::size_t>::max())) {
        if (*index < blogs.size()) return make(*index);
        return "no blog at index '" + arg + "'";
    }
    for (std::size_t i = 0; i < blogs.size(); ++i)
        if (!arg.empty() && Cp932ToUtf8(blogs.Url(i)) == arg) return make(i);
    return "no blog with the site URL '" + arg + "'";
}

std::optional<std::string> RecordFindings(const Context& cx, const std::vector<std::pair<std::string, FeedFinding>>& findings,
                                          std::int64_t now) {
    AnnounceRecords records;
    for (const auto& [site, finding] : findings) records.AddFinding(site, finding, now);
    if (auto written = records.Write(cx.folder().announce()); !written) return written.error().message;
    return std::nullopt;
}

void WarnUnreadFeed(const Context& cx, const FeedFinding& finding) {
    // Warns only when a read of the feed was tried (feed is set) and it failed; a finding without
    // a feed stays silent.
    if (finding.feed && !*finding.feed)
        cx.Fail(0, "warning: " + finding.discovery.feed.url + ": the feed cannot be read: " + finding.feed->message);
}

}  // namespace corvalle::cli
