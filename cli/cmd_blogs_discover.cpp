/*
 * Looks for the feed of one named blog, or of every blog, in its site page and records what it
 * finds in announce.json. The chosen blogs are resolved from the blog file. Their distinct site
 * URLs are fetched together, kJobs at a time. All findings are recorded before any line is
 * printed, so a read or record failure exits 1 with nothing on stdout. Then one line is printed
 * per chosen blog. Only an unreadable page makes the exit status 1; a page without a feed link
 * does not.
 */
#include "blog_commands.h"
#include "commands.h"

#include <ctime>
#include <iostream>
#include <map>

namespace corvalle::cli {

namespace {
// Site pages and feeds fetched at once.
constexpr int kJobs = 8;
}

int RunBlogsDiscover(const Context& cx, const Args& args) {
    int status = 0;
    auto parsed = ParseOrFail(cx, "blogs discover", args, {}, kBlogsHelp, status);
    if (!parsed) return status;
    if (parsed->positional.size() > 1) {
        std::cerr << kBlogsHelp;
        return cx.Fail(2, "blogs discover: name one blog, or none for every blog");
    }
    BlogList blogs;
    if (auto loaded = blogs.Load(cx.folder().blogs()); !loaded) return cx.Fail(1, "blogs discover: " + FileFailureText(loaded.error()));
    std::vector<BlogRef> chosen;
    if (parsed->positional.empty()) {
        for (std::size_t i = 0; i < blogs.size(); ++i)
            chosen.push_back(std::get<BlogRef>(FindBlog(blogs, std::to_string(i))));
    } else {
        auto found = FindBlog(blogs, parsed->positional[0]);
        if (auto* error = std::get_if<std::string>(&found)) return cx.Fail(1, "blogs discover: " + *error);
        chosen.push_back(std::get<BlogRef>(found));
        // A blog named explicitly without a site URL is refused; when every blog is chosen, such
        // blogs are printed as skipped instead.
        if (chosen[0].site.empty()) return cx.Fail(1, "blogs discover: the blog has no site URL");
    }
    auto loaded = AnnounceFile::Read(cx.folder().announce());
    if (!loaded) return cx.Fail(1, "blogs discover: " + loaded.error().message);
    AnnounceFile announce = std::move(*loaded);

    // Each site is looked at once, however many blogs share it.
    std::vector<std::string> sites;
    // Maps a site to its slot in `sites` and `findings`; emplace reports true only for the first
    // blog with that site. For example, blogs with sites A, B, A give sites [A, B] and {A:0, B:1},
    // and the third blog prints findings[0].
    std::map<std::string, std::size_t> siteIndex;
    for (const BlogRef& blog : chosen)
        if (!blog.site.empty() && siteIndex.emplace(blog.site, sites.size()).second) sites.push_back(blog.site);
    // findings[i] belongs to sites[i]; the printing loop relies on this order through siteIndex.
    std::vector<FeedFinding> findings = FindBlogFeeds(sites, kJobs);
    std::vector<std::pair<std::string, FeedFinding>> recorded;
    for (std::size_t i = 0; i < sites.size(); ++i) recorded.emplace_back(sites[i], findings[i]);
    if (auto error = RecordFindings(cx, recorded, std::time(nullptr))) return cx.Fail(1, "blogs discover: " + error.value());

    int exit = 0;
    for (const BlogRef& blog : chosen) {
        std::cout << blog.index << '\t' << ShownSafely(blog.site) << '\t';
        if (blog.site.empty()) {
            std::cout << "skipped\tno site URL\n";
            continue;
        }
        const FeedFinding& finding = findings[siteIndex[blog.site]];
        const Discovery& found = finding.discovery;
        // `announce` was read before RecordFindings ran, so this is the feed source the blog had
        // before this run.
        const FeedSource source = announce.Blog(blog.site).feedSource;
        if (found) {
            // A feed the user set, or declared absent, wins over the page, so the line says kept
            // and no feed warning is given.
            const bool kept = source == FeedSource::Set || source == FeedSource::None;
            std::cout << (kept ? "kept" : "found") << '\t' << ShownSafely(found.feed.url) << '\n';
            if (!kept) WarnUnreadFeed(cx, finding);
        } else if (found.error == DiscoveryError::NoFeedLink) {
            std::cout << "missing\t" << ShownSafely(found.message) << '\n';
        } else {
            std::cout << "error\t" << ShownSafely(found.message) << '\n';
            exit = 1;
        }
    }
    return exit;
}

}  // namespace corvalle::cli
