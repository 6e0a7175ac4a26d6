// The credentials file for machines without a Secret Service: JSON
// {"accounts": {NAME: {"secret": ..., "session": ...}}}, readable and writable by its
// owner alone. A file that others may read or write, or that belongs to someone else, is
// refused for reading and writing alike; a save goes through a temporary file renamed
// over it, under the file's lock, and the folder is made 0700 when missing.
#pragma once

#include "credential_store.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

// The value of `slot` for `account`; NotFound when the file or the value is missing.
tl::expected<std::string, CredentialFailure> ReadCredentialFile(const std::filesystem::path& file,
                                                               std::string_view account, CredentialSlot slot);
// Sets (a value) or clears (nothing) `slot` of `account`; without a slot, every slot.
tl::expected<void, CredentialFailure> ChangeCredentialFile(const std::filesystem::path& file, std::string_view account,
                                                           std::optional<CredentialSlot> slot,
                                                           std::optional<std::string_view> value);

}  // namespace corvalle
