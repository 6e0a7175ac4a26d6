/*
 * Builds the POST that tells a WebSub hub a topic has changed, and judges the hub's answer into a
 * PingResult once the transfer is done. JudgeHubAnswer picks the status from the HTTP code and
 * uses AnswerWords to put a short line of the hub's body into the detail.
 */
#include "websub.h"

#include "curl_handle.h"

#include <memory>

namespace corvalle {

namespace {

// `text` percent-encoded for a form value, by libcurl.
std::string FormValue(const std::string& text) {
    // The escaped text is owned by the unique_ptr and freed with curl_free; a null return becomes
    // an empty value.
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
    return escaped ? std::string(escaped.get()) : std::string();
}

}  // namespace

HttpRequest MakeHubPublishRequest(const std::string& hubUtf8, const std::string& topicUtf8) {
    // libcurl is initialised before FormValue calls curl_easy_escape.
    EnsureCurlGlobalInit();
    HttpRequest request;
    request.url = PercentEncodeNonAscii(hubUtf8);
    request.post = true;
    request.body = "hub.mode=publish&hub.url=" + FormValue(topicUtf8);
    request.headerLines = {"Content-Type: application/x-www-form-urlencoded"};
    request.limits = kPingLimits;
    return request;
}

// Returns the first non-blank line of the body, cut to 200 bytes, with trailing spaces and tabs
// trimmed: "\r\n  accepted \r\nnext" gives "accepted".
std::string AnswerWords(std::string_view body) {
    std::size_t start = body.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    body.remove_prefix(start);
    body = body.substr(0, body.find_first_of("\r\n"));
    std::string words(body.substr(0, 200));
    while (!words.empty() && (words.back() == ' ' || words.back() == '\t')) words.pop_back();
    return words;
}

PingResult JudgeHubAnswer(const HttpOutcome& outcome, std::string_view body, const PingSubject& subject) {
    // The result starts as an Error carrying the transfer's message, and is returned that way when
    // the transfer itself failed.
    PingResult result{PingStatus::Error, subject.server, subject.site, subject.title, outcome.status, outcome.message};
    result.kind = TargetKind::WebSub;
    result.transfer = outcome.error;
    if (!outcome) return result;
    const std::string words = AnswerWords(body);
    const std::string http = "HTTP " + std::to_string(outcome.status);
    if (outcome.status >= 200 && outcome.status <= 299) {
        result.status = PingStatus::Ok;
        result.detail = words.empty() ? http : http + ": " + words;
    } else if (outcome.status >= 300 && outcome.status <= 399) {
        const std::vector<std::string> location = HeaderValues(outcome, "Location");
        result.detail = http + ": the hub moved" + (location.empty() ? std::string() : " to " + location.front());
    } else {
        result.status = PingStatus::Fault;
        result.detail = words.empty() ? http : http + ": " + words;
    }
    return result;
}

}  // namespace corvalle
