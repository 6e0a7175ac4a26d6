// Move-only owners of libcurl handles.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace corvalle {

struct CurlEasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
struct CurlSlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// A list of strings for libcurl (header lines, pinned addresses) that grows by
// appending; curl_slist_append returns the new head.
class CurlStringList {
public:
    bool Append(const std::string& line);
    curl_slist* get() const { return list_.get(); }

private:
    std::unique_ptr<curl_slist, CurlSlistDeleter> list_;
};

// One part of a parsed URL (curl_url_get); empty when the URL has none.
std::string CurlUrlPart(CURLU* url, CURLUPart part, unsigned flags = 0);

// Initialises libcurl once for the process (thread-safe through a function-local static).
void EnsureCurlGlobalInit();

}  // namespace corvalle
