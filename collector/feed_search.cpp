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

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

// UTF-8 never has an ASCII byte inside a character, so a plain byte search finds only
// whole characters.
std::size_t FindLoweredUtf8(std::string_view text, std::string_view marker, std::size_t from) {
    if (marker.size() > text.size()) return std::string_view::npos;
    for (std::size_t i = from; i + marker.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < marker.size() && AsciiLower(text[i + k]) == marker[k]) ++k;
        if (k == marker.size()) return i;
    }
    return std::string_view::npos;
}

bool NamesUtf8(std::string_view value) {
    std::string v = AsciiLowered(value);
    return v == "utf-8" || v == "utf8";
}

// The charset of a Content-Type value, or of an XML declaration's encoding.
std::string_view ValueAfter(std::string_view text, std::string_view key) {
    std::size_t at = AsciiLowered(text).find(key);
    if (at == std::string::npos) return {};
    std::string_view rest = text.substr(at + key.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '=')) rest.remove_prefix(1);
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
        const char quote = rest.front();
        rest.remove_prefix(1);
        return rest.substr(0, rest.find(quote));
    }
    return rest.substr(0, rest.find_first_of("; \t"));
}

bool DeclaresUtf8(std::string_view page) {
    if (page.starts_with("\xEF\xBB\xBF")) return true;
    if (!page.starts_with("<?xml")) return false;
    std::string_view declaration = page.substr(0, page.find("?>"));
    return NamesUtf8(ValueAfter(declaration, "encoding"));
}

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

bool CFeedSearchBase::IsUtf8(std::string_view page) const { return m_bUtf8ContentType || DeclaresUtf8(page); }

std::string CFeedSearchBase::Fetch(const std::string& url) {
    std::string page;
    m_lastFetch = FetchPageWithOutcome(m_scratch, url, page);
    m_bUtf8ContentType = NamesUtf8(ValueAfter(m_lastFetch.contentType, "charset"));
    return page;
}

std::string CFeedSearchBase::ExtractBetween(std::string text, std::string start, std::string end) {
    const bool utf8 = IsUtf8(text);
    std::size_t s = utf8 ? text.find(start) : MbFind(text, start);
    std::size_t e = utf8 ? text.find(end) : MbFind(text, end);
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
    std::string page = Fetch(url);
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
    std::string page = Fetch(url);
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
    const bool utf8 = IsUtf8(page);
    auto findLowered = [utf8](std::string_view text, std::string_view marker, std::size_t from = 0) {
        return utf8 ? FindLoweredUtf8(text, marker, from) : MbFindLowered(text, marker, from);
    };
    std::size_t itemPos = findLowered(page, "<item");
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
            c.at = findLowered(page, c.marker, pos);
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
        if (utf8)
            link = AsciiLowered(link);
        else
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

CFeedSearch::CFeedSearch(std::filesystem::path scratch)
    : CFeedSearchBase(std::move(scratch)),
      m_strDefaultUrl(std::string("http://") + service_hosts::kLivedoorFeedSearch + "/search?sf=update_date&start=0") {}

std::string CFeedSearch::QueryText() { return {}; }

}  // namespace corvalle
