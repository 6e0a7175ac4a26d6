/*
 * Implements the 'blogs' command. RunBlogs parses the arguments and sends each subcommand on:
 * list, add and remove are handled here, and show, set and discover by functions declared in
 * blog_commands.h. Add and Remove make their edits through Change, which runs the edit inside
 * UpdateBlogFile so the blog file is reread, edited and saved under its lock. An edit that refuses
 * makes its callback return false, and the refusal is reported in place of any save result. After
 * an add with a site URL succeeds, the feed lookup and its recording in announce.json run as a
 * separate step, so a failed lookup only warns.
 */
#include "blog_commands.h"
#include "commands.h"

#include "blog_file.h"
#include "codepage.h"
#include "url_resolve.h"

#include <ctime>
#include <functional>
#include <iostream>
#include <limits>

namespace corvalle::cli {

// The help is shared by every blogs subcommand: each passes it to ParseOrFail, and it is printed
// on stderr when the arguments are unknown or incomplete.
const char* const kBlogsHelp =
    "Usage: corvalle-cli blogs [list]            list blogs: INDEX<TAB>SITE URL<TAB>TITLE (UTF-8);\n"
    "                                            stderr warns of each blog without a known feed\n"
    "       corvalle-cli blogs add URL TITLE     add a blog and find its feed\n"
    "       corvalle-cli blogs remove INDEX      remove the blog at INDEX (from 0)\n"
    "       corvalle-cli blogs show N|URL        show a blog and what announce.json knows of it\n"
    "       corvalle-cli blogs set N|URL [--title T] [--url U] [--feed URL|auto|none]\n"
    "                        [--indexnow-key KEY|new|none] [--indexnow-key-location URL|none]\n"
    "                        [--post-to NAME[,NAME]|none] [--post-template TEXT]\n"
    "                                            change a blog\n"
    "       corvalle-cli blogs discover [N|URL]  find the feed of one blog, or of every blog\n"
    "\n"
    "N is a blog's index as 'blogs' prints it, URL its site URL (the first blog with it).\n"
    "A site URL is an absolute http or https URL, or empty. Blogs live in rssdata.dat;\n"
    "their feeds, hubs and IndexNow keys in announce.json. Changes take a lock on each\n"
    "file, so several programs may change them at once without losing each other's work.\n"
    "Refused input (control characters, more than 1023 bytes in Shift_JIS, characters\n"
    "Shift_JIS cannot represent) leaves the files untouched and exits 1, as does a file\n"
    "that cannot be read; a URL that is not http(s) exits 2. The options of add and\n"
    "remove stop at their first argument, so a title may begin with '-'.\n"
    "\n"
    "add looks for the blog's feed in its site page once it is added: the first\n"
    "<link rel=\"alternate\"> of type RSS or Atom. It prints 'feed<TAB>URL' when it finds\n"
    "one; when it does not, a warning says why and the blog stays added.\n"
    "\n"
    "set --feed URL sets the feed, --feed auto looks for it now, --feed none says the blog\n"
    "has none. --indexnow-key new makes a key and prints where to publish it:\n"
    "'publish<TAB>URL' and 'content<TAB>KEY'; any other KEY is 8-128 characters of\n"
    "A-Za-z0-9 and '-'. A new --url takes the blog's announce.json entry with it.\n"
    "--post-to attaches the accounts (see 'accounts') that each new post is posted to,\n"
    "once ever; 'none' detaches them all. The items the feed lists when an account is\n"
    "attached are its baseline and are never posted. --post-template sets the post's\n"
    "text: {title}, {link}, {blog} and {summary} are filled in (default '{title} {link}').\n"
    "\n"
    "discover prints INDEX<TAB>SITE URL<TAB>RESULT<TAB>DETAIL per blog, RESULT being\n"
    "found (DETAIL: the feed, now the blog's), kept (the page names DETAIL, but the blog\n"
    "keeps the feed set with 'blogs set'), missing (the page names no feed), error (the\n"
    "page could not be read: DETAIL says why; exit 1) or skipped (no site URL).\n";

namespace {

// The list on stdout keeps its three columns for scripts; a blog whose feed is not
// known (never found; not one the user said has none) gets a warning on stderr on every
// call, since 'ping --changed' can never see its news.
int List(const Context& cx) {
    BlogList blogs;
    // The blog file is read once without a lock; the rows printed and the warnings below come from
    // this same snapshot, so their indexes match.
    if (auto loaded = blogs.Load(cx.folder().blogs()); !loaded) return cx.Fail(1, "blogs: " + FileFailureText(loaded.error()));
    // Titles and URLs are held in Shift_JIS (Cp932) and converted to UTF-8 for output, one
    // tab-separated row per blog, numbered from 0.
    for (std::size_t i = 0; i < blogs.size(); ++i)
        std::cout << i << '\t' << ShownSafely(Cp932ToUtf8(blogs.Url(i))) << '\t' << ShownSafely(Cp932ToUtf8(blogs.Title(i))) << '\n';
    // Flushed before announce.json is read, so the full list is already out when that read fails,
    // and stdout comes before the stderr warnings.
    std::cout.flush();
    auto loaded = AnnounceFile::Read(cx.folder().announce());
    if (!loaded) return cx.Fail(1, "blogs: " + loaded.error().message);
    AnnounceFile announce = std::move(*loaded);
    for (std::size_t i = 0; i < blogs.size(); ++i) {
        const std::string site = Cp932ToUtf8(blogs.Url(i));
        // A blog without a site URL is skipped, so it never gets the no-feed warning.
        if (site.empty()) continue;
        const AnnounceBlog entry = announce.Blog(site);
        // Warns only when the user has not said the blog has no feed and no feed is recorded. Fail
        // is called with 0 for a warning and its return is ignored, so List still returns 0.
        if (entry.feedSource != FeedSource::None && entry.feed.empty())
            cx.Fail(0, "warning: blog " + std::to_string(i) + " (" + site +
                        "): no feed: its news cannot be seen; find it with 'corvalle-cli blogs discover " +
                        std::to_string(i) + "' or set it with 'corvalle-cli blogs set " + std::to_string(i) + " --feed URL'");
    }
    return 0;
}

// Shared path of add and remove. `change` returns a refusal text or nullopt. The refusal is
// captured by reference and makes the callback return false. It is checked before `saved`, so a
// declined edit is reported with its own reason.
int Change(const Context& cx, const std::string& what, const std::function<std::optional<std::string>(BlogList&)>& change) {
    std::optional<std::string> refusal;
    BlogList blogs;
    auto saved = UpdateBlogFile(cx.folder().blogs(), blogs, [&](BlogList& list) {
        refusal = change(list);
        return !refusal;
    });
    if (refusal) return cx.Fail(1, what + ": " + *refusal);
    if (!saved) return cx.Fail(1, what + ": " + FileFailureText(saved.error()));
    return 0;
}

// Looks for the new blog's feed and records it; a failure is a warning, not the add's.
void FindFeedOfNewBlog(const Context& cx, const std::string& url) {
    // FindBlogFeed reads the site page; on success the feed URL is printed and WarnUnreadFeed is
    // called with the finding.
    FeedFinding finding = FindBlogFeed(url);
    if (finding.discovery) {
        std::cout << "feed\t" << ShownSafely(finding.discovery.feed.url) << '\n';
        WarnUnreadFeed(cx, finding);
    } else {
        cx.Fail(0, "warning: no feed found for " + url + ": " + finding.discovery.message);
    }
    // The finding goes to RecordFindings in both branches, stamped with the current time; failing
    // to record only warns, since the blog is already saved.
    if (auto error = RecordFindings(cx, {{url, finding}}, std::time(nullptr)))
        cx.Fail(0, "warning: the blog's feed is not recorded: " + *error);
}

int Add(const Context& cx, const std::string& url, const std::string& title) {
    // Checks run in the order the help promises: control characters and Shift_JIS refusals exit 1,
    // and a non-http(s) URL exits 2. All of them run before any file is touched.
    if (HasControlCharacter(url)) return cx.Fail(1, "blogs add: the site URL holds a control character");
    if (HasControlCharacter(title)) return cx.Fail(1, "blogs add: the title holds a control character");
    auto urlCheck = CheckBlogField(url, BlogField::Url);
    if (!urlCheck) return cx.Fail(1, "blogs add: " + RefusalText(urlCheck.error()));
    // An empty site URL is allowed and skips the http check; such a blog gets no feed lookup
    // below.
    if (!url.empty() && !IsAbsoluteHttpUrl(url))
        return cx.Fail(2, "blogs add: the site URL must be an absolute http or https URL: '" + url + "'");
    bool known = false;
    int status = Change(cx, "blogs add", [&](BlogList& list) -> std::optional<std::string> {
        // Compares the Shift_JIS form from CheckBlogField with the stored URLs, which are in that
        // form. The `!url.empty()` test ends the loop at once for an empty URL, so blank URLs
        // never count as duplicates. It runs before AddTyped, so only blogs already present count.
        for (std::size_t i = 0; i < list.size() && !url.empty(); ++i) known = known || list.Url(i) == *urlCheck;
        if (auto refusal = list.AddTyped(url, title)) return RefusalText(*refusal);
        return std::nullopt;
    });
    if (status != 0) return status;
    // A duplicate site is allowed; the warning comes only after the save succeeded.
    if (known)
        cx.Fail(0, "warning: " + url + " was already in the list; both blogs share its feed and keys, and a run sends it once, for the first");
    if (!url.empty()) FindFeedOfNewBlog(cx, url);
    return 0;
}

int Remove(const Context& cx, const std::string& text) {
    // Accepts 0 to INT_MAX. Text that is not a number, or is negative, gives nullopt. The index is
    // checked inside the locked edit, so a bad index and one past the end get the same message and
    // leave the file unsaved.
    auto index = ParseNumber<int>(text, 0, std::numeric_limits<int>::max());
    return Change(cx, "blogs remove", [&](BlogList& list) -> std::optional<std::string> {
        if (!index || !list.Remove(*index)) return "no blog at index '" + text + "'";
        return std::nullopt;
    });
}

}  // namespace

int RunBlogs(const Context& cx, const Args& args) {
    int status = 0;
    // OptionPlacement::BeforeFirst stops option parsing at the first positional argument, so
    // everything after the subcommand name stays in `positional`.
    auto parsed = ParseOrFail(cx, "blogs", args, {}, kBlogsHelp, status, OptionPlacement::BeforeFirst);
    if (!parsed) return status;
    const Args& a = parsed->positional;
    // Bare 'blogs' and 'blogs list' list the blogs; 'list' followed by anything else falls through
    // to the usage error.
    if (a.empty() || (a.size() == 1 && a[0] == "list")) return List(cx);
    Args rest(a.begin() + 1, a.end());
    if (a[0] == "show") return RunBlogsShow(cx, rest);
    if (a[0] == "set") return RunBlogsSet(cx, rest);
    if (a[0] == "discover") return RunBlogsDiscover(cx, rest);
    // The second parse lets add and remove take -h and -- before their own arguments. After --, a
    // title beginning with '-' is kept as text.
    if (a[0] == "add" || a[0] == "remove") {
        // The subcommand takes -h and -- before its own arguments.
        auto sub = ParseOrFail(cx, "blogs " + a[0], rest, {}, kBlogsHelp, status, OptionPlacement::BeforeFirst);
        if (!sub) return status;
        // A wrong argument count falls through to the usage text and exit 2.
        if (a[0] == "add" && sub->positional.size() == 2) return Add(cx, sub->positional[0], sub->positional[1]);
        if (a[0] == "remove" && sub->positional.size() == 1) return Remove(cx, sub->positional[0]);
    }
    std::cerr << kBlogsHelp;
    return cx.Fail(2, "blogs: unknown or incomplete arguments");
}

}  // namespace corvalle::cli
