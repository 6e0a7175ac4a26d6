/*
 * Builds the form POST that tells a WebSub hub a topic changed, and turns the hub's answer into a
 * log line. A transfer failure or a redirect becomes an error, any other non-2xx answer a fault,
 * and a 2xx answer an ok note carrying the first line of the body.
 */
#include "websub.h"

#include "curl_handle.h"
#include "failure_from.h"

#include <memory>

namespace corvalle {

namespace {

// `text` percent-encoded for a form value, by libcurl.
std::string FormValue(const std::string& text) {
    // With a null handle libcurl still escapes the bytes; the buffer is released with curl_free,
    // and a failed escape yields an empty value.
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
    return escaped ? std::string(escaped.get()) : std::string();
}

}  // namespace

HttpRequest MakeHubPublishRequest(const std::string& hubUtf8, const std::string& topicUtf8) {
    EnsureCurlGlobalInit();
    HttpRequest request;
    // Only non-ASCII is percent-encoded in the hub URL, whereas the topic, as a form value, also
    // has its reserved characters escaped.
    request.url = PercentEncodeNonAscii(hubUtf8);
    request.post = true;
    request.body = "hub.mode=publish&hub.url=" + FormValue(topicUtf8);
    request.headerLines = {"Content-Type: application/x-www-form-urlencoded"};
    request.limits = kPingLimits;
    return request;
}

std::string AnswerWords(std::string_view body) {
    std::size_t start = body.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    body.remove_prefix(start);
    // Example: "  ok\r\nmore" becomes "ok": the first non-blank line is taken, cut to 200 bytes,
    // and its trailing spaces and tabs are dropped.
    body = body.substr(0, body.find_first_of("\r\n"));
    std::string words(body.substr(0, 200));
    while (!words.empty() && (words.back() == ' ' || words.back() == '\t')) words.pop_back();
    return words;
}

PingResult JudgeHubAnswer(const HttpOutcome& outcome, std::string_view body, const PingSubject& subject) {
    const long status = outcome.status;
    // No usable transfer is an error, whatever status was recorded.
    if (!outcome) return FailedLine(PingStatus::Error, TargetKind::WebSub, subject, status, TransferFailure(outcome));
    std::string words = AnswerWords(body);
    if (status >= 200 && status <= 299)
        return OkLine(TargetKind::WebSub, subject, status, OkFacts{OkNote::HubTook, std::move(words), 0, 0, {}});
    Failure failure;
    failure.httpStatus = status;
    if (status >= 300 && status <= 399) {
        failure.code = FailureCode::HubMoved;
        const std::vector<std::string> location = HeaderValues(outcome, "Location");
        // Only the first Location header is kept; with none, location stays unset.
        if (!location.empty()) failure.location = location.front();
        return FailedLine(PingStatus::Error, TargetKind::WebSub, subject, status, std::move(failure));
    }
    failure.code = FailureCode::HttpStatus;
    failure.said = std::move(words);
    return FailedLine(PingStatus::Fault, TargetKind::WebSub, subject, status, std::move(failure));
}

}  // namespace corvalle
