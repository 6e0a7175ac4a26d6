// The feed search link collector: walks the RSS result pages of a blog feed-search
// service and collects the links of their items. Texts are CP932 byte strings.
#pragma once

#include "http_client.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvalle {

using LinkList = std::vector<std::string>;

class CFeedSearchBase {
public:
    // Each page is fetched through the `scratch` file.
    explicit CFeedSearchBase(std::filesystem::path scratch) : m_scratch(std::move(scratch)) {}
    virtual ~CFeedSearchBase() = default;

    // Fetches the first result page (the URL rewritten per service), collects its links
    // and returns its first date. `strLastDate` is not used.
    virtual std::string SearchFirst(const char* lpszUrl, std::string& strLastDate, LinkList* pLinks);
    virtual int Reset(const char* lpszUrl, LinkList* pLinks);
    // Appends the links of the page's items; false when the page has no item.
    virtual bool ParseItems(std::string strPage, LinkList* pLinks);
    // Fetches the next result page; true, with its links, when its first date sorts after
    // `strLastDate`.
    virtual bool SearchNext(const char* lpszUrl, std::string& strLastDate, LinkList* pLinks);
    virtual bool QueryFlag(int, int);
    virtual std::string QueryText();

    std::string ExtractBetween(std::string text, std::string start, std::string end);
    std::string ExtractDate(std::string page);

    // How the last page fetch ended.
    const HttpOutcome& lastFetch() const { return m_lastFetch; }

    // The search URL that SearchFirst fetches for `url`.
    static std::string RewriteForService(std::string url);

protected:
    int m_nPage = 0;
    // The last fetched page was declared UTF-8 by its Content-Type. Pages are matched in
    // their own encoding: UTF-8 when the Content-Type or the XML declaration says so,
    // Shift_JIS otherwise.
    bool m_bUtf8ContentType = false;
    HttpOutcome m_lastFetch;

private:
    std::filesystem::path m_scratch;
    bool IsUtf8(std::string_view page) const;
    std::string Fetch(const std::string& url);
};

class CFeedSearch : public CFeedSearchBase {
public:
    explicit CFeedSearch(std::filesystem::path scratch);
    std::string QueryText() override;

    std::string m_strDefaultUrl;
};

}  // namespace corvalle
