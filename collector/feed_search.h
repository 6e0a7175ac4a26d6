// The feed search link collector: walks the RSS result pages of a blog feed-search
// service and collects the links of their items. Texts are CP932 byte strings.
#pragma once

#include <string>
#include <vector>

namespace corvalle {

using LinkList = std::vector<std::string>;

class CFeedSearchBase {
public:
    CFeedSearchBase() = default;
    // Not virtual, as the class was designed; nothing deletes through a base pointer.
    ~CFeedSearchBase() = default;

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

    // The search URL that SearchFirst fetches for `url`.
    static std::string RewriteForService(std::string url);

protected:
    int m_nPage = 0;
};

class CFeedSearch : public CFeedSearchBase {
public:
    CFeedSearch();
    std::string QueryText() override;

    std::string m_strDefaultUrl;
};

}  // namespace corvalle
