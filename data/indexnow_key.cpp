#include "indexnow_key.h"

#include "curl_handle.h"
#include "url_resolve.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cctype>

namespace corvalle {

bool IsIndexNowKey(std::string_view key) {
    if (key.size() < 8 || key.size() > 128) return false;
    for (char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    return true;
}

std::optional<std::string> NewIndexNowKey() {
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Bytes from 252 up are drawn again: 252 is the largest multiple of 36 below 256, so
    // every character comes out equally often.
    constexpr unsigned kLimit = 256 - 256 % kAlphabet.size();
    std::string key;
    while (key.size() < 32) {
        std::array<unsigned char, 64> bytes{};
        const ssize_t n = ::getrandom(bytes.data(), bytes.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        for (ssize_t i = 0; i < n && key.size() < 32; ++i)
            if (bytes[static_cast<std::size_t>(i)] < kLimit)
                key += kAlphabet[bytes[static_cast<std::size_t>(i)] % kAlphabet.size()];
    }
    return key;
}

std::string IndexNowKeyLocation(std::string_view site, std::string_view key, std::string_view location) {
    if (!location.empty()) return std::string(location);
    if (!IsAbsoluteHttpUrl(site)) return {};
    EnsureCurlGlobalInit();
    CurlUrl u(curl_url());
    const std::string text(site);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_URLENCODE) != CURLUE_OK) return {};
    // The site's scheme, host and port, with the key's file as the whole path.
    const std::string path = "/" + std::string(key) + ".txt";
    if (curl_url_set(u.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_USER, nullptr, 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0) != CURLUE_OK)
        return {};
    return CurlUrlPart(u.get(), CURLUPART_URL);
}

}  // namespace corvalle
