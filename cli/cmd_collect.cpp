/*
 * Implements 'collect'. It drives a CFeedSearch that works in the scratch folder. SearchFirst
 * fetches the first result page, fills the link list and returns the page's first date. Each
 * SearchNext call fetches the next page against the --since reference and returns false when
 * paging should stop. The outcome of the latest fetch is read through lastFetch: after the first
 * page, and again after the paging loop, a failed fetch gives exit 1.
 */
#include "commands.h"

#include "feed_search.h"
#include "http_client.h"

#include <iostream>

namespace corvalle::cli {

namespace {
constexpr const char* kHelp =
    "Usage: corvalle-cli collect URL [--since DATE] [--pages N]\n"
    "\n"
    "Fetches the first result page of a feed search at URL and prints the links of its\n"
    "items, one per line; the page's first date goes to stderr as 'first date: ...'.\n"
    "Then fetches up to N further pages (default 0), moving '&start=0' in the URL on by\n"
    "10 each time, and prints the links of each page whose first date sorts after DATE\n"
    "(empty when not given); it stops at the first page that is not newer. A URL with\n"
    "other than ASCII characters is sent percent-encoded as UTF-8.\n"
    "\n"
    "Exit status: 0 when every page was fetched, 1 when a fetch failed (the reason on\n"
    "stderr), 2 for bad arguments.\n";

void PrintLinks(const LinkList& links) {
    for (const std::string& link : links) std::cout << ShownSafely(link) << '\n';
}
}  // namespace

int RunCollect(const Context& cx, const Args& args) {
    int status = 0;
    auto parsed = ParseOrFail(cx, "collect", args, {{"since", 0, true}, {"pages", 0, true}}, kHelp, status);
    if (!parsed) return status;
    if (parsed->positional.size() != 1) return cx.Fail(2, "collect: one search URL is required");
    // --pages defaults to "0", so by default only the first page is fetched; values outside 0 to
    // 1000 exit 2.
    auto pages = ParseNumber<int>(parsed->Value("pages").value_or("0"), 0, 1000);
    if (!pages) return cx.Fail(2, "collect: --pages takes a whole number from 0 to 1000");

    const std::string url = PercentEncodeNonAscii(parsed->positional[0]);
    CFeedSearch search(cx.folder().scratch());
    LinkList links;
    // SearchFirst requires this argument, but collect does not use what it holds afterwards.
    std::string unused;
    std::string firstDate = search.SearchFirst(url.c_str(), unused, &links);
    if (!search.lastFetch()) return cx.Fail(1, "collect: " + search.lastFetch().message);
    PrintLinks(links);
    std::cerr << "first date: " << ShownSafely(firstDate) << '\n';
    // Without --since the reference is empty.
    std::string reference = parsed->Value("since").value_or("");
    // The loop ends after N further pages or as soon as SearchNext returns false; `links` is
    // reused for each page before it is printed.
    for (int i = 0; i < *pages && search.SearchNext(url.c_str(), reference, &links); ++i) PrintLinks(links);
    // Checked after the loop too, so a SearchNext that stopped because its fetch failed exits 1
    // rather than 0.
    if (!search.lastFetch()) return cx.Fail(1, "collect: " + search.lastFetch().message);
    return 0;
}

}  // namespace corvalle::cli
