// Secrets in the desktop's Secret Service (GNOME Keyring, KWallet), through libsecret:
// one item per account and slot in the default collection, found by the attributes
// "account" and "slot" of the schema "org.corvalle.Credential".
#pragma once

#include "credential_store.h"

#include <string>
#include <string_view>

namespace corvalle {

// Whether the session bus has org.freedesktop.secrets or can start it. No bus (no
// $DBUS_SESSION_BUS_ADDRESS and no $XDG_RUNTIME_DIR/bus) means no.
bool SecretServiceOffered(const Getenv& getenv);

tl::expected<std::string, CredentialFailure> LookupSecret(std::string_view account, CredentialSlot slot);
tl::expected<void, CredentialFailure> StoreSecret(std::string_view account, CredentialSlot slot, std::string_view value);
// Every slot of the account.
tl::expected<void, CredentialFailure> ClearSecrets(std::string_view account);

}  // namespace corvalle
