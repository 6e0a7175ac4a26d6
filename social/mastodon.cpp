/*
 * Builds Mastodon's JSON requests and reads their answers into small structs. Each call has a
 * request builder and a static reader, and the one-step methods join them through ExchangeJson
 * with the client's run-time limit, so a caller that sends requests itself can reuse the readers.
 * Every request goes to the instance prefix plus an API path, asks for JSON, and carries a bearer
 * token only when one is given.
 */
#include "mastodon.h"

namespace corvalle {

namespace {

using json = nlohmann::json;

// Gives a count only for an unsigned JSON integer from 1 to 1000000. A missing path, a non-object
// body, 0, a negative number, a float or a string all give nullopt, so the caller keeps its
// default.
std::optional<std::size_t> CountAt(const json& body, const json::json_pointer& at) {
    if (!body.is_object() || !body.contains(at)) return std::nullopt;
    const json& value = body[at];
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0 || value.get<std::uint64_t>() > 1000000)
        return std::nullopt;
    return value.get<std::size_t>();
}

}  // namespace

HttpRequest MastodonClient::Request(const std::string& path, const std::string& token) const {
    HttpRequest request;
    request.url = instance_ + path;
    request.limits = kSocialLimits;
    request.headerLines = {"Accept: application/json"};
    // An empty token sends no Authorization line, which is how the instance limits are fetched.
    if (!token.empty()) request.headerLines.push_back(BearerLine(token));
    return request;
}

tl::expected<InstanceLimits, Failure> MastodonClient::Limits(std::time_t now) const {
    return ReadLimits(ExchangeJson(LimitsRequest(), limit_, now));
}

tl::expected<InstanceLimits, Failure> MastodonClient::ReadLimits(tl::expected<ApiAnswer, Failure> answer) {
    if (!answer) return tl::unexpected(answer.error());
    // A JSON answer that is not an object is reported as not the API's answer, with its HTTP
    // status.
    if (!answer->body.is_object()) return tl::unexpected(NotTheApiAnswer(answer->status));
    InstanceLimits limits;
    // For example, max_characters 5000 with no characters_reserved_per_url gives limits of 5000
    // and 23.
    limits.maxCharacters = CountAt(answer->body, json::json_pointer("/configuration/statuses/max_characters"))
                               .value_or(limits.maxCharacters);
    limits.charactersPerUrl =
        CountAt(answer->body, json::json_pointer("/configuration/statuses/characters_reserved_per_url"))
            .value_or(limits.charactersPerUrl);
    return limits;
}

tl::expected<MastodonAccount, Failure> MastodonClient::VerifyCredentials(const std::string& token,
                                                                         std::time_t now) const {
    auto answer = ExchangeJson(Request("/api/v1/accounts/verify_credentials", token), limit_, now);
    if (!answer) return tl::unexpected(answer.error());
    MastodonAccount account{ApiString(answer->body, "username"), ApiString(answer->body, "acct"),
                            ApiString(answer->body, "url")};
    // An account without a username is taken as not the API's answer; acct and url may be empty.
    if (account.username.empty()) return tl::unexpected(NotTheApiAnswer(answer->status));
    return account;
}

tl::expected<MastodonStatus, Failure> MastodonClient::PostStatus(const std::string& token, const std::string& text,
                                                                 const std::string& idempotencyKey,
                                                                 const std::string& language, std::time_t now) const {
    return ReadStatus(ExchangeJson(PostRequest(token, text, idempotencyKey, language), limit_, now));
}

HttpRequest MastodonClient::PostRequest(const std::string& token, const std::string& text,
                                        const std::string& idempotencyKey, const std::string& language) const {
    HttpRequest request = Request("/api/v1/statuses", token);
    request.post = true;
    // Visibility is always public; the language field is sent only when one is given.
    json body{{"status", text}, {"visibility", "public"}};
    if (!language.empty()) body["language"] = language;
    // Invalid UTF-8 in the text is replaced by U+FFFD instead of making dump throw.
    request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    request.headerLines.push_back("Content-Type: application/json");
    request.headerLines.push_back("Idempotency-Key: " + idempotencyKey);
    return request;
}

tl::expected<MastodonStatus, Failure> MastodonClient::ReadStatus(tl::expected<ApiAnswer, Failure> answer) {
    if (!answer) return tl::unexpected(answer.error());
    MastodonStatus status{ApiString(answer->body, "id"), ApiString(answer->body, "url")};
    // Only the id is required; a status without a url still counts as posted.
    if (status.id.empty()) return tl::unexpected(NotTheApiAnswer(answer->status));
    return status;
}

}  // namespace corvalle
