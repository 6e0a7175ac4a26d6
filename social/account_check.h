// Proving an account's credential, and opening a Bluesky session that reuses the stored
// one (refreshSession) before it logs in anew (createSession, limited per day).
#pragma once

#include "bluesky.h"
#include "credential_store.h"
#include "social_account.h"

#include <tl/expected.hpp>

#include <ctime>
#include <string>
#include <variant>

namespace corvalle {

// Why an account could not be used: its credential could not be had, or the network said no.
using AccountProblem = std::variant<CredentialFailure, Failure>;
std::string AccountProblemText(const AccountProblem& problem);

// A session for the account: the stored one refreshed, else a new one from the app
// password; either way stored again for the next run.
tl::expected<BlueskySession, AccountProblem> OpenBlueskySession(const SocialAccount& account,
                                                                const CredentialStore& store,
                                                                const RunTimeLimit& limit, std::time_t now);

// Who the network says the credential belongs to: "@user@instance" or the handle and DID.
tl::expected<std::string, AccountProblem> CheckAccount(const SocialAccount& account, const CredentialStore& store,
                                                       const RunTimeLimit& limit, std::time_t now);

}  // namespace corvalle
