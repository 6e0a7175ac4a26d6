/*
 * Fetches one feed and prints what was read from it: the URL reached after redirects, the feed's
 * self URL, its WebSub hubs, and each item's date, id and link. Output is either tab-separated
 * lines or one JSON object. An absolute http(s) argument is fetched as it stands. A number is
 * resolved through the blog list and announce.json to the feed URL recorded for that blog. Every
 * string taken from the feed passes through ShownSafely or JsonShownSafely before it is printed.
 */
#include "commands.h"

#include "announce_file.h"
#include "blog_commands.h"
#include "feed_date.h"
#include "feed_fetch.h"
#include "url_resolve.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <limits>

namespace corvalle::cli {

namespace {
constexpr const char* kHelp =
    "Usage: corvalle-cli feed N|URL [--json]\n"
    "\n"
    "Reads the feed of the blog at index N (as 'blogs' prints it), or the feed at URL,\n"
    "and prints what Corvalle reads in it:\n"
    "  feed<TAB>URL              where the feed came from, after any redirects\n"
    "  self<TAB>URL              the URL the feed gives for itself\n"
    "  hub<TAB>URL               one line per WebSub hub\n"
    "  item<TAB>DATE<TAB>ID<TAB>LINK\n"
    "                            one line per item, in the feed's order; DATE in UTC\n"
    "                            (2026-12-12T17:40:00Z), empty when it cannot be read\n"
    "--json prints one object instead: {\"feed\", \"self\", \"hubs\": [...],\n"
    "\"items\": [{\"id\", \"link\", \"date\"}]}, with \"\" for what is missing.\n"
    "A feed that cannot be fetched or read exits 1.\n";

// An item whose date could not be parsed gets an empty string, so its DATE column or JSON "date"
// is present but empty.
std::string Date(const FeedItem& item) { return item.date ? FormatUtc(*item.date) : std::string(); }
}  // namespace

int RunFeed(const Context& cx, const Args& args) {
    int status = 0;
    auto parsed = ParseOrFail(cx, "feed", args, {{"json", 0, false}}, kHelp, status);
    if (!parsed) return status;
    if (parsed->positional.size() != 1) {
        std::cerr << kHelp;
        return cx.Fail(2, "feed: name one blog by its index, or a feed URL");
    }
    const std::string& arg = parsed->positional[0];
    std::string url;
    if (IsAbsoluteHttpUrl(arg)) {
        url = arg;
    } else if (ParseNumber<std::size_t>(arg, 0, std::numeric_limits<std::size_t>::max())) {
        BlogList blogs;
        if (auto loaded = blogs.Load(cx.folder().blogs()); !loaded) return cx.Fail(1, "feed: " + FileFailureText(loaded.error()));
        auto found = FindBlog(blogs, arg);
        if (auto* error = std::get_if<std::string>(&found)) return cx.Fail(1, "feed: " + *error);
        auto loaded = AnnounceFile::Read(cx.folder().announce());
        if (!loaded) return cx.Fail(1, "feed: " + loaded.error().message);
        AnnounceFile announce = std::move(*loaded);
        // The announce record is looked up by the blog's site URL, not by its index in the list.
        const AnnounceBlog entry = announce.Blog(std::get<BlogRef>(found).site);
        // FeedSource::None is refused even when a feed URL is stored. An empty feed with any other
        // source means no feed has been found yet, and that case gets its own message.
        if (entry.feedSource == FeedSource::None) return cx.Fail(1, "feed: blog " + arg + " has no feed (set so by you)");
        if (entry.feed.empty())
            return cx.Fail(1, "feed: no feed is known for blog " + arg + "; look for it with 'corvalle-cli blogs discover " +
                               arg + "'");
        url = entry.feed;
    } else {
        std::cerr << kHelp;
        return cx.Fail(2, "feed: '" + arg + "' is neither a blog's index nor an http(s) URL");
    }

    FeedFetch fetch = FetchFeed(url);
    if (!fetch) return cx.Fail(1, "feed: " + url + ": " + fetch.message);
    const FeedDocument& feed = fetch.feed;
    if (parsed->Has("json")) {
        nlohmann::ordered_json out;
        out["feed"] = fetch.finalUrl;
        out["self"] = feed.self;
        out["hubs"] = feed.hubs;
        out["items"] = nlohmann::ordered_json::array();
        for (const FeedItem& item : feed.items)
            out["items"].push_back({{"id", item.id}, {"link", item.link}, {"date", Date(item)}});
        // The replace error handler makes dump substitute invalid UTF-8 from the feed instead of
        // throwing. JsonShownSafely then handles what is left before printing.
        std::cout << JsonShownSafely(out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) << '\n';
        return 0;
    }
    std::cout << "feed\t" << ShownSafely(fetch.finalUrl) << "\nself\t" << ShownSafely(feed.self) << '\n';
    for (const std::string& hub : feed.hubs) std::cout << "hub\t" << ShownSafely(hub) << '\n';
    for (const FeedItem& item : feed.items)
        std::cout << "item\t" << Date(item) << '\t' << ShownSafely(item.id) << '\t' << ShownSafely(item.link) << '\n';
    return 0;
}

}  // namespace corvalle::cli
