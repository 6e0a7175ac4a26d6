// Adding and removing an account, for the command line and the window alike: the typed
// fields are checked, the account is kept in "announce.json" and its secret in the
// credential store (never in the file), and removing forgets both.
#pragma once

#include "announce_file.h"
#include "credential_store.h"
#include "social_account.h"

#include <tl/expected.hpp>

#include <filesystem>
#include <string>
#include <variant>

namespace corvalle {

// What the user gives for a new account, as typed (its secret aside).
struct AccountInput {
    AccountKind kind = AccountKind::Mastodon;
    std::string name;
    std::string instance;                      // Mastodon
    std::string handle;                        // Bluesky, with or without '@'
    std::string pds = std::string(kDefaultPds);  // Bluesky
};

// The field a refusal is about; `why` says what is wrong in English (the window words
// it by the field).
enum class AccountField { Name, Instance, Handle, Pds };
struct AccountRefusal {
    AccountField field = AccountField::Name;
    std::string why;
};

// A secret as a network hands it out: 1 to 4096 printable ASCII characters, no blank
// (tokens and app passwords are so; anything else is a slip of the paste).
bool IsPlainSecret(std::string_view secret);

// The account the input describes (URLs without their final '/', the handle without
// '@'), or the first field that cannot be taken. The fields of the other kind are ignored.
tl::expected<SocialAccount, AccountRefusal> CheckAccountInput(const AccountInput& input);

// Why an account could not be kept or forgotten: its secret, or "announce.json".
using AccountSaveProblem = std::variant<CredentialFailure, AnnounceProblem>;
std::string AccountSaveProblemText(const AccountSaveProblem& problem);

struct AccountSaved {
    bool replaced = false;          // an account of that name was there before
    CredentialSource secretIn = CredentialSource::File;
};

// Keeps `secret` for the account (any older secret and session go: they are stale now)
// and the account in `announceFile`. Adding a name that exists replaces it.
tl::expected<AccountSaved, AccountSaveProblem> SaveAccount(const std::filesystem::path& announceFile,
                                                          const SocialAccount& account, const std::string& secret,
                                                          const CredentialStore& store);

// Takes the account out of `announceFile` and forgets its secrets. False when there was
// no such account (nothing is forgotten then).
tl::expected<bool, AccountSaveProblem> RemoveAccount(const std::filesystem::path& announceFile,
                                                     const std::string& name, const CredentialStore& store);

}  // namespace corvalle
