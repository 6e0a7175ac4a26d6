#include "commands.h"

#include "codepage.h"
#include "feed_search.h"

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
    "(empty when not given); it stops at the first page that is not newer.\n";

void PrintLinks(const LinkList& links) {
    for (const std::string& link : links) std::cout << link << '\n';
}
}  // namespace

int RunCollect(const Args& args) {
    if (WantsHelp(args)) {
        std::cout << kHelp;
        return 0;
    }
    std::string url, since, pagesText = "0";
    bool haveUrl = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--since" || args[i] == "--pages") {
            std::string& target = args[i] == "--since" ? since : pagesText;
            if (!TakeValue(args, i, target)) return Fail(2, "collect: " + args[i] + " needs a value");
        } else if (!haveUrl) {
            url = args[i];
            haveUrl = true;
        } else {
            return Fail(2, "collect: unexpected argument '" + args[i] + "'");
        }
    }
    if (!haveUrl) return Fail(2, "collect: a search URL is required");
    int pages = 0;
    try {
        std::size_t used = 0;
        pages = std::stoi(pagesText, &used);
        if (used != pagesText.size() || pages < 0) throw std::invalid_argument("pages");
    } catch (const std::exception&) {
        return Fail(2, "collect: --pages takes a whole number from 0");
    }

    CFeedSearch search;
    LinkList links;
    std::string unused;
    std::string firstDate = search.SearchFirst(url.c_str(), unused, &links);
    PrintLinks(links);
    std::cerr << "first date: " << firstDate << '\n';
    std::string reference = since;
    for (int i = 0; i < pages && search.SearchNext(url.c_str(), reference, &links); ++i) PrintLinks(links);
    return 0;
}

}  // namespace corvalle::cli
