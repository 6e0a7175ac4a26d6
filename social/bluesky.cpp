/*
 * Builds and reads Bluesky XRPC calls against one PDS base URL. Each call comes in two halves: a
 * request builder and a static reader. The public method builds the request, runs it through
 * ExchangeJson under the client's RunTimeLimit, and hands the judged answer to the reader. A run
 * that makes its own exchanges can therefore pair the same halves with JudgeJson. Readers pass
 * failures through unchanged, and a 2xx answer lacking the expected fields becomes
 * NotTheApiAnswer. Sessions round-trip through JSON text so they can be kept between runs.
 */
#include "bluesky.h"

#include <curl/curl.h>

#include <memory>

namespace corvalle {

namespace {

using json = nlohmann::json;

// Lets unique_ptr release the buffer curl_easy_escape allocates through curl_free.
struct CurlFree {
    void operator()(char* p) const { curl_free(p); }
};

std::string Escaped(const std::string& text) {
    // Percent-encodes a query value, passing the exact length so the text is taken as a whole. A
    // null result from curl gives an empty string.
    std::unique_ptr<char, CurlFree> escaped(curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size())));
    return escaped ? std::string(escaped.get()) : std::string();
}

tl::expected<BlueskySession, Failure> SessionFrom(const ApiAnswer& answer) {
    BlueskySession session{ApiString(answer.body, "did"), ApiString(answer.body, "handle"),
                           ApiString(answer.body, "accessJwt"), ApiString(answer.body, "refreshJwt")};
    // did, accessJwt and refreshJwt must all be present, while handle may be empty. Otherwise the
    // answer fails as NotJson with its status.
    if (session.did.empty() || session.accessJwt.empty() || session.refreshJwt.empty())
        return tl::unexpected(NotTheApiAnswer(answer.status));
    return session;
}

HttpRequest JsonPost(std::string url, const json& body, const std::string& token) {
    HttpRequest request;
    request.url = std::move(url);
    request.post = true;
    request.limits = kSocialLimits;
    // The replace handler puts U+FFFD in place of invalid UTF-8 instead of throwing, so any record
    // text can be sent. With -1 the output is compact, and with false non-ASCII is kept unescaped.
    request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    request.headerLines = {"Content-Type: application/json", "Accept: application/json"};
    // An empty token, as createSession passes, means no Authorization line.
    if (!token.empty()) request.headerLines.push_back(BearerLine(token));
    return request;
}

}  // namespace

std::string BlueskySession::ToText() const {
    return json{{"did", did}, {"handle", handle}, {"accessJwt", accessJwt}, {"refreshJwt", refreshJwt}}.dump();
}

std::optional<BlueskySession> BlueskySession::FromText(std::string_view text) {
    // Unreadable text parses to a discarded value, which is not an object, so ApiString yields
    // empty strings and FromText returns nothing instead of throwing.
    const json body = json::parse(text, nullptr, false);
    BlueskySession session{ApiString(body, "did"), ApiString(body, "handle"), ApiString(body, "accessJwt"),
                           ApiString(body, "refreshJwt")};
    // Unlike SessionFrom, an empty accessJwt is accepted here, since RefreshSessionRequest needs
    // only the refresh token.
    if (session.did.empty() || session.refreshJwt.empty()) return std::nullopt;
    return session;
}

bool IsExpiredToken(const Failure& failure) {
    // said comes from ApiWords, so "ExpiredToken: ..." matches through the prefix test. A 401, or
    // any status other than 400, never counts.
    return failure.code == FailureCode::HttpStatus && failure.httpStatus == 400 &&
           failure.said.rfind("ExpiredToken", 0) == 0;
}

// pds_ is joined as given: a pds of "P" gives "P/xrpc/METHOD", so a trailing '/' would double the
// slash.
std::string BlueskyClient::Url(std::string_view method) const { return pds_ + "/xrpc/" + std::string(method); }

tl::expected<BlueskySession, Failure> BlueskyClient::CreateSession(const std::string& handle,
                                                                   const std::string& appPassword,
                                                                   std::time_t now) const {
    return ReadSession(ExchangeJson(CreateSessionRequest(handle, appPassword), limit_, now));
}

HttpRequest BlueskyClient::CreateSessionRequest(const std::string& handle, const std::string& appPassword) const {
    return JsonPost(Url("com.atproto.server.createSession"), json{{"identifier", handle}, {"password", appPassword}}, "");
}

tl::expected<BlueskySession, Failure> BlueskyClient::ReadSession(tl::expected<ApiAnswer, Failure> answer) {
    if (!answer) return tl::unexpected(answer.error());
    return SessionFrom(*answer);
}

tl::expected<BlueskySession, Failure> BlueskyClient::RefreshSession(const BlueskySession& session,
                                                                    std::time_t now) const {
    return ReadSession(ExchangeJson(RefreshSessionRequest(session), limit_, now));
}

HttpRequest BlueskyClient::RefreshSessionRequest(const BlueskySession& session) const {
    HttpRequest request;
    request.url = Url("com.atproto.server.refreshSession");
    request.post = true;
    request.limits = kSocialLimits;
    // Refreshing authenticates with refreshJwt rather than accessJwt and sets no request body.
    request.headerLines = {"Accept: application/json", BearerLine(session.refreshJwt)};
    return request;
}

tl::expected<BlueskyClient::Created, Failure> BlueskyClient::CreateRecord(const BlueskySession& session,
                                                                          std::string_view collection,
                                                                          const std::string& rkey, const json& record,
                                                                          std::time_t now) const {
    return ReadCreated(ExchangeJson(CreateRecordRequest(session, collection, rkey, record), limit_, now));
}

HttpRequest BlueskyClient::CreateRecordRequest(const BlueskySession& session, std::string_view collection,
                                               const std::string& rkey, const json& record) const {
    // repo is the session's own did, so records are always created in the signed-in account's
    // repository.
    const json body{{"repo", session.did}, {"collection", collection}, {"rkey", rkey}, {"record", record}};
    return JsonPost(Url("com.atproto.repo.createRecord"), body, session.accessJwt);
}

tl::expected<BlueskyClient::Created, Failure> BlueskyClient::ReadCreated(tl::expected<ApiAnswer, Failure> answer) {
    if (!answer) return tl::unexpected(answer.error());
    Created created{ApiString(answer->body, "uri"), ApiString(answer->body, "cid"),
                    ApiString(answer->body, "validationStatus")};
    // Only uri is required; cid and validationStatus may come back empty.
    if (created.uri.empty()) return tl::unexpected(NotTheApiAnswer(answer->status));
    return created;
}

tl::expected<std::optional<json>, Failure> BlueskyClient::GetRecord(const std::string& did, std::string_view collection,
                                                                    const std::string& rkey, std::time_t now) const {
    return ReadRecord(ExchangeJson(GetRecordRequest(did, collection, rkey), limit_, now));
}

HttpRequest BlueskyClient::GetRecordRequest(const std::string& did, std::string_view collection,
                                            const std::string& rkey) const {
    HttpRequest request;
    // Every query value is escaped, so the colons of a did such as "did:plc:x" go out as
    // "did%3Aplc%3Ax".
    request.url = Url("com.atproto.repo.getRecord") + "?repo=" + Escaped(did) +
                  "&collection=" + Escaped(std::string(collection)) + "&rkey=" + Escaped(rkey);
    request.limits = kSocialLimits;
    request.headerLines = {"Accept: application/json"};
    return request;
}

tl::expected<std::optional<json>, Failure> BlueskyClient::ReadRecord(tl::expected<ApiAnswer, Failure> answer) {
    if (!answer) {
        const Failure& f = answer.error();
        // XRPC says "no such record" as 400 RecordNotFound.
        if (f.code == FailureCode::HttpStatus && f.httpStatus == 400 && f.said.rfind("RecordNotFound", 0) == 0)
            return std::optional<json>();
        return tl::unexpected(f);
    }
    // A 2xx answer without "value" is not a getRecord answer. The whole body is returned, not just
    // its value.
    if (!answer->body.is_object() || !answer->body.contains("value")) return tl::unexpected(NotTheApiAnswer(answer->status));
    return std::optional<json>(answer->body);
}

tl::expected<json, Failure> BlueskyClient::UploadBlob(const BlueskySession& session, const std::string& bytes,
                                                      const std::string& mediaType, std::time_t now) const {
    return ReadBlob(ExchangeJson(UploadBlobRequest(session, bytes, mediaType), limit_, now));
}

HttpRequest BlueskyClient::UploadBlobRequest(const BlueskySession& session, const std::string& bytes,
                                             const std::string& mediaType) const {
    HttpRequest request;
    request.url = Url("com.atproto.repo.uploadBlob");
    request.post = true;
    request.limits = kSocialLimits;
    // The raw image bytes form the body, typed only by the given mediaType header.
    request.body = bytes;
    request.headerLines = {"Content-Type: " + mediaType, "Accept: application/json", BearerLine(session.accessJwt)};
    return request;
}

tl::expected<json, Failure> BlueskyClient::ReadBlob(tl::expected<ApiAnswer, Failure> answer) {
    if (!answer) return tl::unexpected(answer.error());
    if (!answer->body.is_object() || !answer->body.contains("blob") || !answer->body["blob"].is_object())
        return tl::unexpected(NotTheApiAnswer(answer->status));
    // Only the "blob" object is kept, which is what a record then embeds as a thumb.
    return answer->body["blob"];
}

}  // namespace corvalle
