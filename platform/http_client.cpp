#include "http_client.h"

#include "curl_handle.h"

#include <charconv>
#include <string>

namespace corvalle {

namespace {

std::string UrlPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(u, part, &value, flags) != CURLUE_OK || !value) return {};
    std::string out(value);
    curl_free(value);
    return out;
}

struct TransferState {
    const BodySink* sink;
    std::int64_t received = 0;
    std::int64_t cap = 0;
    bool overCap = false;
    bool sinkRefused = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    size_t bytes = size * count;
    state->received += static_cast<std::int64_t>(bytes);
    if (state->received > state->cap) {
        state->overCap = true;
        return 0;
    }
    std::string_view rest(data, bytes);
    while (!rest.empty()) {
        std::string_view piece = rest.substr(0, 1024);
        if (!(*state->sink)(piece)) {
            state->sinkRefused = true;
            return 0;
        }
        rest.remove_prefix(piece.size());
    }
    return bytes;
}

}  // namespace

UrlParts ParseUrl(std::string_view url) {
    EnsureCurlGlobalInit();
    UrlParts parts;
    CurlUrl u(curl_url());
    if (!u) return parts;
    std::string text(url);
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE;
    if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK) return parts;
    std::string host = UrlPart(u.get(), CURLUPART_HOST);
    if (host.empty()) return parts;
    parts.scheme = UrlPart(u.get(), CURLUPART_SCHEME);
    parts.host = std::move(host);
    std::string port = UrlPart(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    unsigned value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error == std::errc() && end == port.data() + port.size() && value > 0 && value <= 65535)
        parts.port = static_cast<std::uint16_t>(value);
    parts.object = UrlPart(u.get(), CURLUPART_PATH);
    if (parts.object.empty()) parts.object = "/";
    std::string query = UrlPart(u.get(), CURLUPART_QUERY);
    if (!query.empty()) parts.object += "?" + query;
    parts.parsed = true;
    return parts;
}

HttpOutcome Exchange(const HttpRequest& request, const BodySink& sink) {
    EnsureCurlGlobalInit();
    HttpOutcome outcome;
    CurlEasy easy(curl_easy_init());
    if (!easy) {
        outcome.error = "cannot create an HTTP session";
        return outcome;
    }
    CURL* h = easy.get();
    CurlHeaderList headers;
    for (const std::string& line : request.headerLines) headers.Append(line);
    headers.Append("Expect:");

    char errorBuffer[CURL_ERROR_SIZE] = {};
    TransferState state{&sink, 0, request.limits.maxBodyBytes};

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, request.limits.connectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, request.limits.totalTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.limits.maxBodyBytes));
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 1024L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    if (request.limits.maxRedirects > 0) {
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, request.limits.maxRedirects);
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (request.post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    CURLcode rc = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &outcome.status);
    if (rc == CURLE_OK) {
        outcome.completed = true;
        return outcome;
    }
    outcome.cannotOpen = rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_URL_MALFORMAT;
    if (state.overCap || rc == CURLE_FILESIZE_EXCEEDED)
        outcome.error = "response body larger than 8 MiB";
    else if (state.sinkRefused)
        outcome.error = "cannot write the response to the scratch file";
    else
        outcome.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    return outcome;
}

}  // namespace corvalle
