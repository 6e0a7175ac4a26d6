#include "commands.h"

#include "blog_list.h"
#include "codepage.h"

#include <iostream>

namespace corvalle::cli {

namespace {
constexpr const char* kHelp =
    "Usage: corvalle-cli blogs                 list blogs: INDEX<TAB>SITE URL<TAB>TITLE (UTF-8)\n"
    "       corvalle-cli blogs add URL TITLE   add a blog (URL and TITLE in UTF-8)\n"
    "       corvalle-cli blogs remove INDEX    remove the blog at INDEX (from 0)\n"
    "\n"
    "Works on rssdata.dat in the current folder. Refused input leaves the file untouched\n"
    "and exits 1.\n";

int List(const BlogList& blogs) {
    for (std::size_t i = 0; i < blogs.size(); ++i)
        std::cout << i << '\t' << Cp932ToUtf8(blogs.Url(i)) << '\t' << Cp932ToUtf8(blogs.Title(i)) << '\n';
    return 0;
}

int Save(const BlogList& blogs) {
    if (auto error = blogs.Save()) return Fail(1, "blogs: cannot save rssdata.dat: " + *error);
    return 0;
}

int Add(BlogList& blogs, const std::string& url, const std::string& title) {
    if (auto refusal = blogs.AddTyped(url, title)) return Fail(1, "blogs add: " + refusal->message);
    return Save(blogs);
}

int Remove(BlogList& blogs, const std::string& text) {
    std::size_t used = 0;
    int index = -1;
    try {
        index = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || !blogs.Remove(index))
        return Fail(1, "blogs remove: no blog at index '" + text + "'");
    return Save(blogs);
}
}  // namespace

int RunBlogs(const Args& args) {
    if (WantsHelp(args)) {
        std::cout << kHelp;
        return 0;
    }
    BlogList blogs;
    if (auto error = blogs.Load()) return Fail(1, "blogs: " + *error);
    if (args.empty()) return List(blogs);
    if (args[0] == "add" && args.size() == 3) return Add(blogs, args[1], args[2]);
    if (args[0] == "remove" && args.size() == 2) return Remove(blogs, args[1]);
    std::cerr << kHelp;
    return Fail(2, "blogs: unknown or incomplete arguments");
}

}  // namespace corvalle::cli
