/*
 * Builds and judges the two IndexNow exchanges: fetching the key file, then posting a JSON batch
 * of URLs. Pieces, on libcurl's URL API, splits a URL into lowercased scheme and host, a port with
 * the scheme's default filled in, and a path. KeyLocationScope uses these pieces to decide which
 * URLs lie under the key file's folder, and MakeSubmitRequest takes the batch's host from them.
 * JudgeKeyFile and JudgeSubmission turn outcomes into PingResult lines of kind IndexNow, and a 429
 * also yields the time the blog must wait until.
 */
#include "indexnow.h"

#include "curl_handle.h"
#include "websub.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

namespace corvalle {

namespace {

std::string Lower(std::string text) {
    // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative
    // values, which is undefined.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct UrlPieces {
    std::string scheme, host, port, path;
    bool parsed = false;
};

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
    if (pieces.path.empty()) pieces.path = "/";
    // Only http and https with a host count; anything else leaves parsed false, which makes a
    // scope invalid and Covers false.
    pieces.parsed = !pieces.host.empty() && (pieces.scheme == "http" || pieces.scheme == "https");
    return pieces;
}

PingResult Line(PingStatus status, const PingSubject& subject, long httpStatus, std::string detail) {
    PingResult result{status, subject.server, subject.site, subject.title, httpStatus, std::move(detail)};
    result.kind = TargetKind::IndexNow;
    return result;
}

std::optional<std::time_t> RetryAfter(const HttpOutcome& outcome, std::time_t now) {
    const std::vector<std::string> values = HeaderValues(outcome, "Retry-After");
    if (values.empty()) return std::nullopt;
    const std::string& value = values.front();
    // Seconds: any count past the cap, one too big for a number included, is the cap.
    if (!value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::time_t seconds = kLongestIndexNowWait;
        // All bytes are digits here, so only overflow can fail; from_chars then leaves `seconds`
        // at the cap. "120" gives now + 120, while "100000" or "999999999999999999999" both give
        // now + 86400.
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        if (ec != std::errc() || end != value.data() + value.size() || seconds > kLongestIndexNowWait)
            seconds = kLongestIndexNowWait;
        return now + seconds;
    }
    // curl_getdate returns -1 for text it cannot read, which the test rejects; a date already past
    // clamps to now, one more than a day ahead to now plus a day.
    const std::time_t date = curl_getdate(value.c_str(), nullptr);
    if (date > 0) return std::clamp(date, now, now + kLongestIndexNowWait);
    return std::nullopt;
}

}  // namespace

KeyLocationScope::KeyLocationScope(const std::string& keyLocation) {
    UrlPieces location = Pieces(keyLocation);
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
    return u.parsed && u.scheme == scheme_ && u.host == host_ && u.port == port_ && u.path.starts_with(folder_);
}

std::vector<std::string> UrlsUnderKeyLocation(const std::vector<std::string>& urls, const std::string& keyLocation) {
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
    // The batch is the first kIndexNowMaxUrls URLs and the rest is handed back for the next call:
    // 25000 URLs split into 10000 and 15000, while fewer than the cap leave the rest empty.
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
    std::string_view text = body;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (outcome && outcome.status == 200 && text == key) return {true, {}, KeyFileProblem::None};
    const std::string publish = "publish a file holding only the key " + key + " at " + keyLocation;
    std::string why;
    KeyFileProblem problem = KeyFileProblem::WrongContent;
    // A failed transfer is tested first, as its status says nothing about the file; a 200 that
    // reaches the last branch held the wrong text.
    if (!outcome) {
        why = "the key file " + keyLocation + " could not be fetched (" + outcome.message + ")";
        problem = KeyFileProblem::Unreachable;
    } else if (outcome.status != 200) {
        why = "the key file " + keyLocation + " is not there (HTTP " + std::to_string(outcome.status) + ")";
        problem = KeyFileProblem::Missing;
    } else {
        why = "the key file " + keyLocation + " does not hold the key";
    }
    // JapaneseDetail's key-file phrases match this shape: the "why" part, then ": publish ...;
    // nothing was submitted".
    PingResult line = Line(PingStatus::Error, subject, outcome.status, why + ": " + publish + "; nothing was submitted");
    line.transfer = outcome.error;
    return {false, std::move(line), problem};
}

HttpRequest MakeSubmitRequest(const std::string& endpoint, const std::string& key, const std::string& keyLocation,
                              const std::vector<std::string>& urls) {
    HttpRequest request;
    request.url = PercentEncodeNonAscii(endpoint);
    request.post = true;
    // The host is the key location's, lowercased, and empty when the key location does not parse.
    const nlohmann::json batch{{"host", Pieces(keyLocation).host}, {"key", key}, {"keyLocation", keyLocation}, {"urlList", urls}};
    // error_handler_t::replace writes invalid UTF-8 in the URLs as U+FFFD instead of throwing, and
    // ensure_ascii false leaves other UTF-8 unescaped.
    request.body = batch.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.headerLines = {"Content-Type: application/json; charset=utf-8"};
    request.limits = kPingLimits;
    return request;
}

Submission JudgeSubmission(const HttpOutcome& outcome, std::string_view body, std::size_t urlCount,
                           const PingSubject& subject, std::time_t now) {
    Submission s;
    if (!outcome) {
        s.result = Line(PingStatus::Error, subject, outcome.status, outcome.message);
        s.result.transfer = outcome.error;
        return s;
    }
    const long code = outcome.status;
    const std::string words = AnswerWords(body);
    const std::string count = std::to_string(urlCount) + (urlCount == 1 ? " URL" : " URLs");
    // The server's own words, when AnswerWords finds any, follow the meaning in parentheses, as in
    // "HTTP 400: bad request: ... (its text)".
    auto said = [&](std::string meaning) { return "HTTP " + std::to_string(code) + ": " + meaning + (words.empty() ? "" : " (" + words + ")"); };
    switch (code) {
        case 200:
        case 202:
            s.taken = true;
            s.result = Line(PingStatus::Ok, subject, code, count + (code == 200 ? " submitted" : " accepted; the key is checked later"));
            return s;
        case 400: s.result = Line(PingStatus::Fault, subject, code, said("bad request: the submission is not valid")); return s;
        case 403:
            s.keyRefused = true;
            s.result = Line(PingStatus::Fault, subject, code, said("forbidden: the key is not valid (the key file was not found or does not hold the key)"));
            return s;
        case 422:
            s.result = Line(PingStatus::Fault, subject, code, said("unprocessable: the URLs do not belong to the host, or the key does not match the key file"));
            return s;
        case 429: {
            // A Retry-After that is missing or cannot be read means ten minutes from now.
            s.waitUntil = RetryAfter(outcome, now).value_or(now + kIndexNowDefaultWait);
            char when[32];
            std::tm utc{};
            ::gmtime_r(&*s.waitUntil, &utc);
            // UTC in ISO 8601 form holds no spaces, as the (\S+) in JapaneseDetail's 429 phrase
            // requires.
            std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
            s.result = Line(PingStatus::Fault, subject, code, said("too many requests: IndexNow waits for this blog until " + std::string(when)));
            return s;
        }
        default: s.result = Line(PingStatus::Fault, subject, code, said("the endpoint refused the submission")); return s;
    }
}

}  // namespace corvalle
