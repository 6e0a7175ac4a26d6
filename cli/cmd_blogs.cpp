#include "commands.h"

#include "blog_file.h"
#include "codepage.h"

#include <functional>
#include <iostream>
#include <limits>

namespace corvalle::cli {

namespace {
constexpr const char* kHelp =
    "Usage: corvalle-cli blogs                 list blogs: INDEX<TAB>SITE URL<TAB>TITLE (UTF-8)\n"
    "       corvalle-cli blogs add URL TITLE   add a blog (URL and TITLE in UTF-8)\n"
    "       corvalle-cli blogs remove INDEX    remove the blog at INDEX (from 0)\n"
    "\n"
    "Works on rssdata.dat in the current folder. Changes take a lock on the file, so\n"
    "several programs may change it at once without losing each other's work. Refused\n"
    "input (control characters, more than 1023 bytes in Shift_JIS, characters Shift_JIS\n"
    "cannot represent) leaves the file untouched and exits 1; so does a blog file that\n"
    "cannot be read. Options stop at the first argument, so a title may begin with '-'.\n";

bool HasControlCharacter(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

int List() {
    BlogList blogs;
    if (auto error = blogs.Load()) return Fail(1, "blogs: " + *error);
    for (std::size_t i = 0; i < blogs.size(); ++i)
        std::cout << i << '\t' << OneLine(Cp932ToUtf8(blogs.Url(i))) << '\t' << OneLine(Cp932ToUtf8(blogs.Title(i))) << '\n';
    return 0;
}

int Change(const std::string& what, const std::function<std::optional<std::string>(BlogList&)>& change) {
    std::optional<std::string> refusal;
    BlogList blogs;
    auto error = UpdateBlogFile(kBlogFileName, blogs, [&](BlogList& list) {
        refusal = change(list);
        return !refusal;
    });
    if (refusal) return Fail(1, what + ": " + *refusal);
    if (error) return Fail(1, what + ": " + *error);
    return 0;
}

int Add(const std::string& url, const std::string& title) {
    if (HasControlCharacter(url)) return Fail(1, "blogs add: the site URL holds a control character");
    if (HasControlCharacter(title)) return Fail(1, "blogs add: the title holds a control character");
    return Change("blogs add", [&](BlogList& list) -> std::optional<std::string> {
        if (auto refusal = list.AddTyped(url, title)) return refusal->message;
        return std::nullopt;
    });
}

int Remove(const std::string& text) {
    auto index = ParseNumber<int>(text, 0, std::numeric_limits<int>::max());
    return Change("blogs remove", [&](BlogList& list) -> std::optional<std::string> {
        if (!index || !list.Remove(*index)) return "no blog at index '" + text + "'";
        return std::nullopt;
    });
}
}  // namespace

int RunBlogs(const Args& args) {
    int status = 0;
    auto parsed = ParseOrFail("blogs", args, {}, kHelp, status, OptionPlacement::BeforeFirst);
    if (!parsed) return status;
    const Args& a = parsed->positional;
    if (a.empty() || (a.size() == 1 && a[0] == "list")) return List();
    Args rest(a.begin() + 1, a.end());
    if (a[0] == "add" || a[0] == "remove") {
        // The subcommand takes -h and -- before its own arguments.
        auto sub = ParseOrFail("blogs " + a[0], rest, {}, kHelp, status, OptionPlacement::BeforeFirst);
        if (!sub) return status;
        if (a[0] == "add" && sub->positional.size() == 2) return Add(sub->positional[0], sub->positional[1]);
        if (a[0] == "remove" && sub->positional.size() == 1) return Remove(sub->positional[0]);
    }
    std::cerr << kHelp;
    return Fail(2, "blogs: unknown or incomplete arguments");
}

}  // namespace corvalle::cli
