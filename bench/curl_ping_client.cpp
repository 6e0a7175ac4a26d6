// The floor for a ping through libcurl: posts the body of a saved request with the same
// header lines COUNT times to URL, one connection each, with nothing else around it.
// Usage: curl_ping_client URL REQUEST_FILE COUNT
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    std::ifstream in(argv[2], std::ios::binary);
    const std::string request((std::istreambuf_iterator<char>(in)), {});
    const std::size_t headEnd = request.find("\r\n\r\n");
    if (headEnd == std::string::npos) return 2;
    const std::string body = request.substr(headEnd + 4);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    curl_slist* headers = nullptr;
    // Every header line but the request line and Content-Length, which libcurl writes.
    for (std::size_t at = request.find("\r\n") + 2; at < headEnd;) {
        std::size_t end = request.find("\r\n", at);
        std::string line = request.substr(at, end - at);
        if (line.rfind("Content-Length:", 0) != 0) headers = curl_slist_append(headers, line.c_str());
        at = end + 2;
    }
    headers = curl_slist_append(headers, "Expect:");
    CURL* h = curl_easy_init();
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        curl_easy_setopt(h, CURLOPT_URL, argv[1]);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        if (curl_easy_perform(h) != CURLE_OK) return 1;
    }
    curl_easy_cleanup(h);
    curl_slist_free_all(headers);
    return 0;
}
