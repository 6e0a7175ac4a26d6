/*
 * Builds and judges the two IndexNow exchanges: fetching the key file that shows the blog may
 * submit, and posting a JSON batch of URLs. Pieces parses a URL with libcurl into a lowercased
 * scheme and host, an explicit port and a path. KeyLocationScope keeps those pieces for the key
 * location, cutting the path after its last slash, and Covers compares each URL's pieces with
 * them. Callers filter with UrlsUnderKeyLocation, split with NextIndexNowBatch, then check the key
 * with MakeKeyCheckRequest and JudgeKeyFile. They submit with MakeSubmitRequest and
 * JudgeSubmission, whose keyRefused and waitUntil say when to recheck the key or pause.
 */
#include "indexnow.h"

#include "feed_date.h"
#include "curl_handle.h"
#include "failure_from.h"
#include "retry_after.h"
#include "websub.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

namespace corvalle {

namespace {

std::string Lower(std::string text) {
    // tolower gets an unsigned char value, because a negative char is outside its defined input
    // range.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct UrlPieces {
    std::string scheme, host, port, path;
    bool parsed = false;
};

// A URL that libcurl cannot parse, or that is not http or https with a host, comes back with
// parsed false, and Covers then treats it as covered by nothing.
UrlPieces Pieces(const std::string& url) {
    EnsureCurlGlobalInit();
    UrlPieces pieces;
    CurlUrl u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_URLENCODE) != CURLUE_OK) return pieces;
    pieces.scheme = Lower(CurlUrlPart(u.get(), CURLUPART_SCHEME));
    pieces.host = Lower(CurlUrlPart(u.get(), CURLUPART_HOST));
    // "https://h:443/" and "https://h/" are one place.
    pieces.port = CurlUrlPart(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    pieces.path = CurlUrlPart(u.get(), CURLUPART_PATH);
    if (pieces.path.empty()) pieces.path.push_back('/');  // GCC 12 misreads an assignment here (-Wrestrict)
    pieces.parsed = !pieces.host.empty() && (pieces.scheme == "http" || pieces.scheme == "https");
    return pieces;
}

}  // namespace

KeyLocationScope::KeyLocationScope(const std::string& keyLocation) {
    UrlPieces location = Pieces(keyLocation);
    // An unparsable key location leaves valid_ false, so Covers refuses every URL.
    if (!location.parsed) return;
    scheme_ = std::move(location.scheme);
    host_ = std::move(location.host);
    port_ = std::move(location.port);
    folder_ = location.path.substr(0, location.path.rfind('/') + 1);
    valid_ = true;
}

bool KeyLocationScope::Covers(const std::string& url) const {
    if (!valid_) return false;
    const UrlPieces u = Pieces(url);
    // starts_with is a plain prefix test. Folder /blog/ covers /blog/a and /blog/x/y but not
    // /blogger, because the folder keeps its trailing slash.
    return u.parsed && u.scheme == scheme_ && u.host == host_ && u.port == port_ && u.path.starts_with(folder_);
}

std::vector<std::string> UrlsUnderKeyLocation(const std::vector<std::string>& urls, const std::string& keyLocation) {
    // The key location is parsed once, and every URL is checked against it in input order.
    const KeyLocationScope scope(keyLocation);
    std::vector<std::string> kept;
    std::copy_if(urls.begin(), urls.end(), std::back_inserter(kept), [&](const std::string& url) { return scope.Covers(url); });
    return kept;
}

bool KeyLocationCoversAny(const std::vector<std::string>& urls, const std::string& keyLocation) {
    const KeyLocationScope scope(keyLocation);
    return std::any_of(urls.begin(), urls.end(), [&](const std::string& url) { return scope.Covers(url); });
}

IndexNowBatch NextIndexNowBatch(const std::vector<std::string>& urls) {
    // With 25000 URLs the cut falls at 10000, leaving 15000. With 300 URLs it falls at the end,
    // and left is empty.
    const auto cut = urls.begin() + static_cast<std::ptrdiff_t>(std::min(urls.size(), kIndexNowMaxUrls));
    return {std::vector<std::string>(urls.begin(), cut), std::vector<std::string>(cut, urls.end())};
}

HttpRequest MakeKeyCheckRequest(const std::string& keyLocation) {
    HttpRequest request;
    request.url = PercentEncodeNonAscii(keyLocation);
    request.limits = kPingLimits;
    request.limits.maxBodyBytes = 4096;  // a key file is a line
    return request;
}

KeyCheck JudgeKeyFile(const HttpOutcome& outcome, std::string_view body, const std::string& key,
                      const std::string& keyLocation, const PingSubject& subject) {
    // Any run of trailing CR and LF is stripped, so KEY\r\n and KEY\n\n both match. Leading or
    // inner whitespace still makes the content wrong.
    std::string_view text = body;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    // A match needs a completed exchange, status 200 and exactly the key; anything else builds a
    // failed line.
    if (outcome && outcome.status == 200 && text == key) return {true, {}, KeyFileProblem::None};
    Failure failure;
    // WrongContent stays as the problem when the status is 200 but the text differs.
    KeyFileProblem problem = KeyFileProblem::WrongContent;
    if (!outcome) {
        failure = TransferFailure(outcome);
        problem = KeyFileProblem::Unreachable;
    } else if (outcome.status != 200) {
        failure.code = FailureCode::KeyFileMissing;
        problem = KeyFileProblem::Missing;
    } else {
        failure.code = FailureCode::KeyFileWrong;
    }
    // Set on every failed branch; after TransferFailure it writes the same value that call already
    // stored.
    failure.httpStatus = outcome.status;
    failure.step = FailureStep::KeyFile;
    failure.key = key;
    failure.keyLocation = keyLocation;
    // Every failed check is an Error line and carries the key and its location.
    return {false, FailedLine(PingStatus::Error, TargetKind::IndexNow, subject, outcome.status, std::move(failure)), problem};
}

HttpRequest MakeSubmitRequest(const std::string& endpoint, const std::string& key, const std::string& keyLocation,
                              const std::vector<std::string>& urls) {
    HttpRequest request;
    request.url = PercentEncodeNonAscii(endpoint);
    request.post = true;
    // The host comes from the key location, not from the endpoint or the URLs. The replace error
    // handler keeps dump from throwing on invalid UTF-8 and substitutes U+FFFD for it.
    const nlohmann::json batch{{"host", Pieces(keyLocation).host}, {"key", key}, {"keyLocation", keyLocation}, {"urlList", urls}};
    request.body = batch.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.headerLines = {"Content-Type: application/json; charset=utf-8"};
    request.limits = kPingLimits;
    return request;
}

Submission JudgeSubmission(const HttpOutcome& outcome, std::string_view body, std::size_t urlCount,
                           const PingSubject& subject, std::time_t now) {
    Submission s;
    const long code = outcome.status;
    if (!outcome) {
        s.result = FailedLine(PingStatus::Error, TargetKind::IndexNow, subject, code, TransferFailure(outcome));
        return s;
    }
    // 200 and 202 both count as taken and differ only in the note. The count is the urlCount
    // passed in, not anything the server reports.
    if (code == 200 || code == 202) {
        s.taken = true;
        s.result = OkLine(TargetKind::IndexNow, subject, code,
                          OkFacts{code == 200 ? OkNote::Submitted : OkNote::Accepted, {}, static_cast<long>(urlCount), 0, {}});
        return s;
    }
    Failure failure;
    failure.httpStatus = code;
    failure.said = AnswerWords(body);
    switch (code) {
        case 400: failure.code = FailureCode::BadRequest; break;
        case 403:
            s.keyRefused = true;
            failure.code = FailureCode::KeyRefused;
            break;
        case 422: failure.code = FailureCode::Unprocessable; break;
        case 429:
            // RetryAfter is capped at kLongestIndexNowWait. When it yields nothing the wait is ten
            // minutes from now, so every 429 sets waitUntil.
            s.waitUntil = RetryAfter(outcome, now, kLongestIndexNowWait).value_or(now + kIndexNowDefaultWait);
            failure.code = FailureCode::RateLimited;
            failure.until = FormatUtc(*s.waitUntil);
            break;
        default: failure.code = FailureCode::HttpStatus; break;
    }
    // Every answered non-success is a Fault line, while a failed transfer above is an Error line.
    s.result = FailedLine(PingStatus::Fault, TargetKind::IndexNow, subject, code, std::move(failure));
    return s;
}

}  // namespace corvalle
