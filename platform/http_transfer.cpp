/*
 * Holds one request's libcurl state. The constructor builds the header and resolve lists;
 * callbacks receive body pieces, header lines and progress; Finish maps libcurl's result to an
 * HttpOutcome. Calls go in this order: construct, Configure on an easy handle, perform (easy or
 * multi), then Finish once with the CURLcode. The handle keeps pointers to headers_, pinned_,
 * errorBuffer_, this and the request body, so all of them must stay alive and in place until the
 * transfer ends. The callbacks record why they aborted, and Finish checks those records before
 * libcurl's code, since an abort from a callback reaches libcurl only as a generic error.
 */
#include "http_transfer.h"

#include <string>

namespace corvalle {

Transfer::Transfer(const HttpRequest& request, BodySink sink)
    : request_(request), body_(request.limits.maxBodyBytes, std::move(sink)) {
    for (const std::string& line : request.headerLines) {
        headers_.Append(line);
        // The match is exact and case-sensitive.
        hasUserAgentLine_ = hasUserAgentLine_ || line.starts_with("User-Agent:");
    }
    // A header given with nothing after the colon removes libcurl's own, so no "Expect:
    // 100-continue" is sent before a POST body.
    headers_.Append("Expect:");
    for (const std::string& entry : request.pinnedAddresses) pinned_.Append(entry);
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t bytes = size * count;
    t->bodyResult_ = t->body_.Pass(std::string_view(data, bytes));
    // Returning fewer bytes than given makes libcurl abort the transfer; bodyResult_ keeps the
    // reason for Finish.
    return t->bodyResult_ == BodyPassage::Result::Taken ? bytes : 0;
}

// libcurl hands every header line here, trailers of a chunked body included, so this is
// where a server that never stops sending them is cut off. The lines of the latest
// response are kept: a redirect or an interim 1xx answer starts them anew.
size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t bytes = size * count;
    // The count includes line ends and is never reset, so redirects and 1xx heads add to the same
    // total as the final head and trailers.
    t->headerBytes_ += static_cast<std::int64_t>(bytes);
    if (t->headerBytes_ > t->request_.limits.maxHeaderBytes) {
        t->headersOverCap_ = true;
        return 0;
    }
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // A status line starts a new response's lines; blank separator lines are dropped.
    if (line.starts_with("HTTP/"))
        t->responseHeaders_.clear();
    else if (!line.empty())
        t->responseHeaders_.emplace_back(line);
    return bytes;
}

int Transfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(self);
    // Installed only when the request has a cancel flag. A nonzero return makes libcurl abort, and
    // cancelled_ tells Finish why.
    if (t->request_.cancel && t->request_.cancel->load(std::memory_order_relaxed)) {
        t->cancelled_ = true;
        return 1;
    }
    return 0;
}

void Transfer::Configure(CURL* h) {
    const HttpRequest& r = request_;
    curl_easy_setopt(h, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    // A request that names its own User-Agent line (a ping) needs no line made for it.
    if (!hasUserAgentLine_) curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get());
    // Keeps libcurl from using signals for its timeouts, which a program with several threads
    // needs.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Every exchange has a connection of its own, closed when it ends.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, r.limits.connectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, r.limits.totalTimeoutSeconds);
    // libcurl refuses a body whose announced size is past the cap (CURLE_FILESIZE_EXCEEDED); a
    // body of unknown size is held to the cap by BodyPassage as it arrives.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.limits.maxBodyBytes));
    // Bounds each piece handed to OnBody, and so to the sink, at 1024 bytes.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 1024L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    // An empty string offers every encoding libcurl was built with and has libcurl decode the
    // body.
    if (r.acceptCompressed) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    if (pinned_.get()) curl_easy_setopt(h, CURLOPT_RESOLVE, pinned_.get());
    if (r.cancel) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    // Redirects are followed only when allowed, and then only to http or https targets.
    if (r.limits.maxRedirects > 0) {
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, r.limits.maxRedirects);
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (r.post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // libcurl does not copy POSTFIELDS, so the request body must outlive the transfer; the
        // explicit size lets bytes after a NUL be sent too.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    }
}

HttpOutcome Transfer::Finish(CURL* h, CURLcode rc) {
    long status = 0;
    // The status is read before the result is checked, so a failure after a response began still
    // reports its status.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    const char* finalUrl = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &finalUrl);
    if (rc == CURLE_OK) {
        const char* type = nullptr;
        curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type);
        HttpOutcome outcome;
        outcome.status = status;
        outcome.contentType = type ? type : "";
        outcome.finalUrl = finalUrl ? finalUrl : request_.url;
        outcome.headers = std::move(responseHeaders_);
        return outcome;
    }
    auto fail = [&](TransferError e, std::string message, std::int64_t cap = 0) {
        HttpOutcome outcome = HttpOutcome::Failure(e, std::move(message), status, static_cast<int>(rc), cap);
        outcome.finalUrl = finalUrl ? finalUrl : request_.url;
        outcome.headers = std::move(responseHeaders_);
        return outcome;
    };
    // The callbacks' own reasons come first, since libcurl reports them only as write or callback
    // aborts.
    if (cancelled_) return fail(TransferError::Cancelled, "cancelled");
    const HttpLimits& limits = request_.limits;
    if (headersOverCap_)
        return fail(TransferError::HeadersTooLarge, HeadersTooLargeMessage(limits.maxHeaderBytes), limits.maxHeaderBytes);
    if (bodyResult_ == BodyPassage::Result::OverCap || rc == CURLE_FILESIZE_EXCEEDED)
        return fail(TransferError::BodyTooLarge, BodyTooLargeMessage(limits.maxBodyBytes), limits.maxBodyBytes);
    if (bodyResult_ == BodyPassage::Result::Refused) return fail(TransferError::SinkFailed, kSinkFailedMessage);
    // libcurl's detailed error text is preferred when it wrote one; otherwise the generic text for
    // the code is used.
    std::string message = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(rc);
    // An answer libcurl cannot read is the server's failure, not the URL's.
    const char* address = nullptr;
    curl_easy_getinfo(h, CURLINFO_PRIMARY_IP, &address);
    // Once an address was connected, an unsupported-protocol error comes from the server's answer,
    // not from the URL.
    if (rc == CURLE_UNSUPPORTED_PROTOCOL && address && *address) return fail(TransferError::Transfer, message);
    switch (rc) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT: return fail(TransferError::BadUrl, message);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return fail(TransferError::Resolve, message);
        case CURLE_COULDNT_CONNECT: return fail(TransferError::Connect, message);
        case CURLE_OPERATION_TIMEDOUT: return fail(TransferError::Timeout, message);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED: return fail(TransferError::Tls, message);
        case CURLE_TOO_MANY_REDIRECTS:
            // The cap passed is the redirect limit, not a byte count.
            return fail(TransferError::TooManyRedirects, TooManyRedirectsMessage(limits.maxRedirects), limits.maxRedirects);
        default: return fail(TransferError::Transfer, message);
    }
}

}  // namespace corvalle
