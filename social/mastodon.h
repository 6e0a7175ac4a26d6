// Mastodon's REST calls that posting needs: the instance's limits, a check of the token,
// and a new status.
#pragma once

#include "api_exchange.h"

#include <tl/expected.hpp>

#include <ctime>
#include <string>

namespace corvalle {

struct InstanceLimits {
    std::size_t maxCharacters = 500;
    std::size_t charactersPerUrl = 23;
};

struct MastodonAccount {
    std::string username, acct, url;
};

struct MastodonStatus {
    std::string id, url;
};

class MastodonClient {
public:
    MastodonClient(std::string instance, RunTimeLimit limit) : instance_(std::move(instance)), limit_(limit) {}

    // GET /api/v2/instance: configuration.statuses.max_characters and
    // characters_reserved_per_url; the defaults (500, 23) for what it does not say.
    tl::expected<InstanceLimits, Failure> Limits(std::time_t now) const;
    // GET /api/v1/accounts/verify_credentials.
    tl::expected<MastodonAccount, Failure> VerifyCredentials(const std::string& token, std::time_t now) const;
    // POST /api/v1/statuses as JSON, with the Idempotency-Key that makes a retry the same status.
    tl::expected<MastodonStatus, Failure> PostStatus(const std::string& token, const std::string& text,
                                                     const std::string& idempotencyKey, const std::string& language,
                                                     std::time_t now) const;

    // The same calls in two halves, for a run that makes its exchanges itself: each
    // request, and the reading of its judged answer (JudgeJson).
    HttpRequest LimitsRequest() const { return Request("/api/v2/instance", ""); }
    static tl::expected<InstanceLimits, Failure> ReadLimits(tl::expected<ApiAnswer, Failure> answer);
    HttpRequest PostRequest(const std::string& token, const std::string& text, const std::string& idempotencyKey,
                            const std::string& language) const;
    static tl::expected<MastodonStatus, Failure> ReadStatus(tl::expected<ApiAnswer, Failure> answer);

private:
    HttpRequest Request(const std::string& path, const std::string& token) const;
    std::string instance_;
    RunTimeLimit limit_;
};

}  // namespace corvalle
