/*
 * Prints one blog as key<TAB>value lines: the site and title from the blog file, then what
 * announce.json holds for that site. Both files are only read. The keys come in a fixed order; hub
 * and post_to lines repeat once per item and are absent when the list is empty. Bad arguments exit
 * 2, and a blog that cannot be found or a file that cannot be read exits 1.
 */
#include "blog_commands.h"
#include "commands.h"

#include "post_text.h"

#include <iostream>

namespace corvalle::cli {

int RunBlogsShow(const Context& cx, const Args& args) {
    int status = 0;
    auto parsed = ParseOrFail(cx, "blogs show", args, {}, kBlogsHelp, status);
    if (!parsed) return status;
    if (parsed->positional.size() != 1) {
        std::cerr << kBlogsHelp;
        return cx.Fail(2, "blogs show: name one blog by its index or its site URL");
    }
    BlogList blogs;
    if (auto loaded = blogs.Load(cx.folder().blogs()); !loaded) return cx.Fail(1, "blogs show: " + FileFailureText(loaded.error()));
    auto found = FindBlog(blogs, parsed->positional[0]);
    if (auto* error = std::get_if<std::string>(&found)) return cx.Fail(1, "blogs show: " + *error);
    const BlogRef& blog = std::get<BlogRef>(found);
    auto loaded = AnnounceFile::Read(cx.folder().announce());
    if (!loaded) return cx.Fail(1, "blogs show: " + loaded.error().message);
    AnnounceFile announce = std::move(*loaded);
    // The entry is looked up by the blog's site URL, so blogs sharing a site show the same feed,
    // keys and accounts.
    const AnnounceBlog entry = announce.Blog(blog.site);

    auto line = [](const char* key, const std::string& value) { std::cout << key << '\t' << ShownSafely(value) << '\n'; };
    line("site", blog.site);
    line("title", blog.title);
    line("feed", entry.feed);
    line("feed_source", std::string(FeedSourceName(entry.feedSource)));
    line("self", entry.self);
    for (const std::string& hub : entry.hubs) line("hub", hub);
    line("indexnow_key", entry.indexNowKey);
    line("indexnow_key_location", entry.indexNowKeyLocation);
    // What the blog posts, for a blog that posts to an account or has a template of its own.
    for (const std::string& account : entry.postTo) line("post_to", account);
    // For example, a blog with accounts but an empty template shows post_template as
    // kDefaultPostTemplate; a blog with neither gets no post_template line.
    if (!entry.postTo.empty() || !entry.postTemplate.empty())
        line("post_template", entry.postTemplate.empty() ? std::string(kDefaultPostTemplate) : entry.postTemplate);
    return 0;
}

}  // namespace corvalle::cli
