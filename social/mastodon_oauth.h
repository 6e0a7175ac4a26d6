// Mastodon's OAuth flow for a program without a web server of its own ("out of band"):
// the program registers itself with the instance (POST /api/v1/apps), the user opens the
// authorize page in a browser, approves, and pastes the code the page shows; the code is
// exchanged for an access token (POST /oauth/token). The token then serves like one the
// user made by hand under Preferences, Development.
#pragma once

#include "api_exchange.h"

#include <tl/expected.hpp>

#include <atomic>
#include <ctime>
#include <string>
#include <string_view>

namespace corvalle {

// The redirect that makes the authorize page show the code instead of redirecting.
inline constexpr std::string_view kOutOfBandRedirect = "urn:ietf:wg:oauth:2.0:oob";
// What posting needs: write statuses, and read the account for verify_credentials.
inline constexpr std::string_view kMastodonScopes = "write:statuses read:accounts";

// The client credentials the instance gave the registered app.
struct MastodonApp {
    std::string clientId, clientSecret;
};

class MastodonOAuth {
public:
    MastodonOAuth(std::string instance, RunTimeLimit limit) : instance_(std::move(instance)), limit_(limit) {}

    // POST /api/v1/apps with client_name, redirect_uris (out of band), scopes and website.
    tl::expected<MastodonApp, Failure> RegisterApp(const std::string& clientName, const std::string& website,
                                                   std::time_t now, const std::atomic<bool>* cancel = nullptr) const;
    // The page the user approves the app on: /oauth/authorize with response_type=code,
    // the app's client_id, the out-of-band redirect and the scopes.
    std::string AuthorizeUrl(const MastodonApp& app) const;
    // POST /oauth/token with grant_type=authorization_code: the access token for `code`
    // (blanks around a pasted code are dropped). A wrong or used code is HTTP 400.
    tl::expected<std::string, Failure> ExchangeCode(const MastodonApp& app, const std::string& code, std::time_t now,
                                                    const std::atomic<bool>* cancel = nullptr) const;

private:
    tl::expected<ApiAnswer, Failure> PostForm(const std::string& path, const std::string& form, std::time_t now,
                                              const std::atomic<bool>* cancel) const;
    std::string instance_;
    RunTimeLimit limit_;
};

// `text` percent-encoded for a form field or a query value (all but A-Z a-z 0-9 - . _ ~).
std::string FormEncoded(std::string_view text);

}  // namespace corvalle
