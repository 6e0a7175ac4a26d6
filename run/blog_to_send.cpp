/*
 * Builds each ping server's UTF-8 name and parsed form, at the same index as its CP932 URL.
 */
#include "blog_to_send.h"

#include "codepage.h"

namespace corvalle {

PingServers::PingServers(std::vector<std::string> cp932Urls) : urls(std::move(cp932Urls)) {
    names.reserve(urls.size());
    parsed.reserve(urls.size());
    for (const std::string& url : urls) {
        names.push_back(Cp932ToUtf8(url));
        parsed.push_back(ParseUrl(url));
    }
}

}  // namespace corvalle
