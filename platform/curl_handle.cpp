/*
 * Helpers over libcurl: a header list that grows, one URL part read into a string, and one-time
 * global setup.
 */
#include "curl_handle.h"

namespace corvalle {

bool CurlStringList::Append(const std::string& line) {
    curl_slist* head = curl_slist_append(list_.get(), line.c_str());
    // On failure the old list stays owned as it was.
    if (!head) return false;
    // The new head still links the old nodes, so the old pointer is released rather than freed.
    list_.release();
    list_.reset(head);
    return true;
}

std::string CurlUrlPart(CURLU* url, CURLUPart part, unsigned flags) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || !value) return {};
    std::string out(value);
    curl_free(value);
    return out;
}

void EnsureCurlGlobalInit() {
    struct Global {
        Global() { curl_global_init(CURL_GLOBAL_DEFAULT); }
        ~Global() { curl_global_cleanup(); }
    };
    static Global global;
}

}  // namespace corvalle
