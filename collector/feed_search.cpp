#include "feed_search.h"

#include "mbtext.h"
#include "page_fetch.h"
#include "service_hosts.h"

#include <string_view>

namespace corvalle {

namespace {

constexpr int kMaxPages = 100;

struct ServiceRule {
    std::string marker;  // host followed by path
    std::string_view present;
    std::string_view append;
    std::string_view from;
    std::string_view to;
};

bool Contains(std::string_view text, std::string_view what) { return MbFind(text, what) != std::string_view::npos; }

}  // namespace

std::string CFeedSearchBase::RewriteForService(std::string url) {
    const ServiceRule rules[] = {
        {std::string(service_hosts::kGoogleBlogSearch) + "/blogsearch_feeds", "num=", "&num=100", "num=10&", "num=100&"},
        {std::string(service_hosts::kYahooBlogSearch) + "/rss", "&n=", "&n=100", "&n=10&", "&n=100&"},
        {std::string(service_hosts::kGooBlogSearch) + "/search", "&dc=", "&dc=100", "&dc=10&", "&dc=50&"},
    };
    for (const ServiceRule& rule : rules) {
        if (!Contains(url, rule.marker)) continue;
        if (!Contains(url, rule.present))
            url += rule.append;
        else
            MbReplace(url, rule.from, rule.to);
    }
    return url;
}

std::string CFeedSearchBase::ExtractBetween(std::string text, std::string start, std::string end) {
    std::size_t s = MbFind(text, start);
    std::size_t e = MbFind(text, end);
    if (s == std::string::npos || e == std::string::npos) return {};
    std::size_t from = s + start.size();
    if (e < from) return {};
    return text.substr(from, e - from);
}

std::string CFeedSearchBase::ExtractDate(std::string page) {
    return ExtractBetween(std::move(page), "<dc:date>", "</dc:date>");
}

int CFeedSearchBase::Reset(const char*, LinkList*) {
    m_nPage = 0;
    return 0;
}

std::string CFeedSearchBase::SearchFirst(const char* lpszUrl, std::string&, LinkList* pLinks) {
    std::string url = lpszUrl;
    m_nPage = 0;
    pLinks->clear();
    url = RewriteForService(std::move(url));
    std::string page;
    FetchPage(url, page);
    std::string date = ExtractDate(page);
    ParseItems(page, pLinks);
    return date;
}

bool CFeedSearchBase::SearchNext(const char* lpszUrl, std::string& strLastDate, LinkList* pLinks) {
    std::string url = lpszUrl;
    pLinks->clear();
    if (m_nPage >= kMaxPages) return false;
    ++m_nPage;
    MbReplace(url, "&start=0", "&start=" + std::to_string(m_nPage * 10));
    std::string page;
    FetchPage(url, page);
    std::string date = ExtractDate(page);
    if (MbCompare(date, strLastDate) > 0) {
        ParseItems(page, pLinks);
        return true;
    }
    return false;
}

// Walks the page by offsets rather than cutting its front off at every item, so a page
// is read once whatever its number of items.
bool CFeedSearchBase::ParseItems(std::string strPage, LinkList* pLinks) {
    // The page is matched as if lower-cased, and only the links taken are lower-cased:
    // the same links as lower-casing the whole page first, with one pass less over it.
    std::string_view page = strPage;
    std::size_t itemPos = MbFindLowered(page, "<item");
    if (itemPos == std::string_view::npos) return false;
    std::size_t pos = itemPos + 4;  // just past "<ite"; the "m" cannot begin a marker

    // Where each marker next occurs at or after `pos`. A position still ahead of `pos`
    // stays the first occurrence, and "none" stays none, so each is searched again only
    // once the front has passed it.
    struct Cached {
        std::string_view marker;
        std::size_t at = std::string_view::npos;
        bool searched = false;
    };
    auto find = [&](Cached& c) {
        if (!c.searched || (c.at != std::string_view::npos && c.at < pos)) {
            c.at = MbFindLowered(page, c.marker, pos);
            c.searched = true;
        }
        return c.at;
    };
    Cached linkOpen{"<link>"}, linkClose{"</link>"}, itemClose{"</item>"};

    for (;;) {
        std::size_t s = find(linkOpen);
        std::size_t e = find(linkClose);
        if (s == std::string_view::npos || e == std::string_view::npos) return true;
        std::size_t from = s + 6;
        if (e <= from) return true;  // no link text: the collection ends here
        std::string link(page.substr(from, e - from));
        MbMakeLower(link);
        std::size_t q = find(itemClose);
        pLinks->push_back(std::move(link));
        // With no "</item>" after the link the page was cut off inside its last item:
        // the link is kept once and the walk ends.
        if (q == std::string_view::npos) return true;
        pos = q + 7;
    }
}

bool CFeedSearchBase::QueryFlag(int, int) { return false; }
std::string CFeedSearchBase::QueryText() { return {}; }

CFeedSearch::CFeedSearch()
    : m_strDefaultUrl(std::string("http://") + service_hosts::kLivedoorFeedSearch + "/search?sf=update_date&start=0") {}

std::string CFeedSearch::QueryText() { return {}; }

}  // namespace corvalle
