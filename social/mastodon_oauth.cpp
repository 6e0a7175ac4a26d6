/*
 * Carries out the out-of-band OAuth steps against one instance and percent-encodes their form
 * fields. RegisterApp and ExchangeCode both send a urlencoded form through PostForm, which adds
 * the JSON and form headers and passes the cancel flag and run-time limit on to ExchangeJson.
 * AuthorizeUrl only builds a link and sends nothing. The app that RegisterApp returns feeds both
 * later steps: they reuse its client id, and ExchangeCode its secret as well.
 */
#include "mastodon_oauth.h"

#include <cctype>

namespace corvalle {

namespace {

using json = nlohmann::json;

// Gives name=value with only the value encoded, so names must already be form-safe.
std::string Field(std::string_view name, std::string_view value) {
    return std::string(name) + "=" + FormEncoded(value);
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // Both ends lose spaces, tabs, CR and LF: "  abc\n" gives "abc", and an all-blank text gives
    // an empty string.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string FormEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Letters, digits and - . _ ~ pass through. Every other byte, spaces included, becomes %XX
        // in uppercase hex, so "a b/c" gives "a%20b%2Fc".
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

tl::expected<ApiAnswer, Failure> MastodonOAuth::PostForm(const std::string& path, const std::string& form,
                                                         std::time_t now, const std::atomic<bool>* cancel) const {
    HttpRequest request;
    request.url = instance_ + path;
    request.limits = kSocialLimits;
    request.post = true;
    request.body = form;
    // A null cancel pointer, the default of both callers, is passed through unchanged.
    request.cancel = cancel;
    request.headerLines = {"Accept: application/json", "Content-Type: application/x-www-form-urlencoded"};
    return ExchangeJson(std::move(request), limit_, now);
}

tl::expected<MastodonApp, Failure> MastodonOAuth::RegisterApp(const std::string& clientName,
                                                              const std::string& website, std::time_t now,
                                                              const std::atomic<bool>* cancel) const {
    // In the scopes value, the space is encoded as %20 and the colons as %3A.
    std::string form = Field("client_name", clientName) + "&" + Field("redirect_uris", kOutOfBandRedirect) + "&" +
                       Field("scopes", kMastodonScopes);
    // website is sent only when it is non-empty.
    if (!website.empty()) form += "&" + Field("website", website);
    auto answer = PostForm("/api/v1/apps", form, now, cancel);
    if (!answer) return tl::unexpected(answer.error());
    MastodonApp app{ApiString(answer->body, "client_id"), ApiString(answer->body, "client_secret")};
    // Both the client id and the secret must be present, or the answer is not taken as the API's.
    if (app.clientId.empty() || app.clientSecret.empty()) return tl::unexpected(NotTheApiAnswer(answer->status));
    return app;
}

std::string MastodonOAuth::AuthorizeUrl(const MastodonApp& app) const {
    return instance_ + "/oauth/authorize?" + Field("response_type", "code") + "&" + Field("client_id", app.clientId) +
           "&" + Field("redirect_uri", kOutOfBandRedirect) + "&" + Field("scope", kMastodonScopes);
}

tl::expected<std::string, Failure> MastodonOAuth::ExchangeCode(const MastodonApp& app, const std::string& code,
                                                               std::time_t now, const std::atomic<bool>* cancel) const {
    // redirect_uri and scope must be those of the authorize request.
    const std::string form = Field("grant_type", "authorization_code") + "&" + Field("code", Trimmed(code)) + "&" +
                             Field("client_id", app.clientId) + "&" + Field("client_secret", app.clientSecret) + "&" +
                             Field("redirect_uri", kOutOfBandRedirect) + "&" + Field("scope", kMastodonScopes);
    auto answer = PostForm("/oauth/token", form, now, cancel);
    if (!answer) return tl::unexpected(answer.error());
    std::string token = ApiString(answer->body, "access_token");
    // An answer without access_token is reported as not the API's answer, with its HTTP status.
    if (token.empty()) return tl::unexpected(NotTheApiAnswer(answer->status));
    return token;
}

}  // namespace corvalle
