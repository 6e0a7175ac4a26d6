// Bluesky's XRPC calls that posting needs, on a personal data server (PDS): sessions,
// posts under a record key of ours, reading a post back, and image uploads.
#pragma once

#include "api_exchange.h"

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

inline constexpr std::string_view kPostCollection = "app.bsky.feed.post";
// uploadBlob takes images up to about 976 KB.
inline constexpr std::size_t kMaxBlobBytes = 976 * 1000;

struct BlueskySession {
    std::string did, handle, accessJwt, refreshJwt;
    // Kept in the credential store between runs (tokens and did, never the password).
    std::string ToText() const;
    static std::optional<BlueskySession> FromText(std::string_view text);
};

// Every call is held to `limit`; `now` dates a rate limit's end.
class BlueskyClient {
public:
    BlueskyClient(std::string pds, RunTimeLimit limit) : pds_(std::move(pds)), limit_(limit) {}

    // com.atproto.server.createSession: limited to about 100 a day, so a session is kept.
    tl::expected<BlueskySession, Failure> CreateSession(const std::string& handle, const std::string& appPassword,
                                                        std::time_t now) const;
    // com.atproto.server.refreshSession with the refresh token.
    tl::expected<BlueskySession, Failure> RefreshSession(const BlueskySession& session, std::time_t now) const;

    struct Created {
        std::string uri, cid, validationStatus;
    };
    // com.atproto.repo.createRecord of `record` in `collection` under `rkey`. The reference
    // PDS answers a second create under the same key with HTTP 500.
    tl::expected<Created, Failure> CreateRecord(const BlueskySession& session, std::string_view collection,
                                                const std::string& rkey, const nlohmann::json& record,
                                                std::time_t now) const;
    // com.atproto.repo.getRecord: the record, nothing when there is none under that key.
    tl::expected<std::optional<nlohmann::json>, Failure> GetRecord(const std::string& did, std::string_view collection,
                                                                   const std::string& rkey, std::time_t now) const;
    // com.atproto.repo.uploadBlob: the blob reference a record embeds.
    tl::expected<nlohmann::json, Failure> UploadBlob(const BlueskySession& session, const std::string& bytes,
                                                     const std::string& mediaType, std::time_t now) const;

    // The same calls in two halves, for a run that makes its exchanges itself: each
    // request, and the reading of its judged answer (JudgeJson).
    HttpRequest CreateSessionRequest(const std::string& handle, const std::string& appPassword) const;
    HttpRequest RefreshSessionRequest(const BlueskySession& session) const;
    static tl::expected<BlueskySession, Failure> ReadSession(tl::expected<ApiAnswer, Failure> answer);
    HttpRequest CreateRecordRequest(const BlueskySession& session, std::string_view collection, const std::string& rkey,
                                    const nlohmann::json& record) const;
    static tl::expected<Created, Failure> ReadCreated(tl::expected<ApiAnswer, Failure> answer);
    HttpRequest GetRecordRequest(const std::string& did, std::string_view collection, const std::string& rkey) const;
    static tl::expected<std::optional<nlohmann::json>, Failure> ReadRecord(tl::expected<ApiAnswer, Failure> answer);
    HttpRequest UploadBlobRequest(const BlueskySession& session, const std::string& bytes,
                                  const std::string& mediaType) const;
    static tl::expected<nlohmann::json, Failure> ReadBlob(tl::expected<ApiAnswer, Failure> answer);

private:
    std::string Url(std::string_view method) const;
    std::string pds_;
    RunTimeLimit limit_;
};

// Whether a failure says the access token has run out (XRPC's 400 ExpiredToken), so a
// refreshed session may try again.
bool IsExpiredToken(const Failure& failure);

}  // namespace corvalle
