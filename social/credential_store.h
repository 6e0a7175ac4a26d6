// Where an account's secrets live: a credential that systemd passed to the service
// ($CREDENTIALS_DIRECTORY, read-only) comes first; then the desktop's Secret Service
// when a session bus offers one, else a file of the user's own that only the user may
// read ($XDG_CONFIG_HOME/corvalle/credentials, mode 0600). Secrets are never kept in
// "announce.json", a log or any output.
#pragma once

#include "file_failure.h"

#include <tl/expected.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

// What is kept for an account: the token or app password the user gave, and the session
// a network handed out (Bluesky's refresh token, so that a timer need not log in anew).
enum class CredentialSlot { Secret, Session };
std::string_view SlotName(CredentialSlot slot);  // "secret", "session"

enum class CredentialSource { Systemd, SecretService, File };
std::string_view SourceName(CredentialSource source);  // "systemd", "secret-service", "file"

enum class CredentialError {
    NotFound,       // no such credential where it was looked for
    ModeTooOpen,    // the credentials file may be read or written by others (`mode`)
    NotOwner,       // the credentials file belongs to another user (`owner`)
    File,           // the credentials file could not be read or written (`file`)
    SecretService,  // the Secret Service refused or failed (`reason`)
};

struct CredentialFailure {
    CredentialError code = CredentialError::NotFound;
    CredentialSource source = CredentialSource::File;  // where it happened
    std::string account;
    std::string path;         // the file or folder concerned, when there is one
    unsigned mode = 0;        // ModeTooOpen: the file's permission bits
    unsigned owner = 0;       // NotOwner: the file's owner
    std::string reason;       // SecretService: its words
    FileFailure file;         // File
};

// In plain English, for the command line.
std::string CredentialFailureText(const CredentialFailure& failure);

// Where the store looks, decided once from the environment.
struct CredentialPlaces {
    std::optional<std::filesystem::path> systemdDir;  // $CREDENTIALS_DIRECTORY
    bool secretService = false;                       // a session bus offers one
    std::filesystem::path file;                       // the fallback file
};

using Getenv = std::function<const char*(const char*)>;
// $CREDENTIALS_DIRECTORY when set; the Secret Service when the session bus has or can
// start org.freedesktop.secrets; $XDG_CONFIG_HOME/corvalle/credentials (~/.config).
CredentialPlaces CredentialPlacesFrom(const Getenv& getenv);

class CredentialStore {
public:
    explicit CredentialStore(CredentialPlaces places) : places_(std::move(places)) {}
    static CredentialStore FromEnvironment();

    // The first of the sources that holds it. systemd passes only secrets, as a file named
    // after the account (LoadCredential=NAME:PATH).
    tl::expected<std::string, CredentialFailure> Get(std::string_view account, CredentialSlot slot) const;
    // Where the account's secret is found: the first source that holds it.
    std::optional<CredentialSource> SecretSource(std::string_view account) const;
    // Kept in the Secret Service or the file, whichever this machine offers.
    tl::expected<CredentialSource, CredentialFailure> Put(std::string_view account, CredentialSlot slot,
                                                         std::string_view value) const;
    // Forgets every slot of the account in the writable source; nothing there is no failure.
    tl::expected<void, CredentialFailure> Remove(std::string_view account) const;

    CredentialSource Writable() const {
        return places_.secretService ? CredentialSource::SecretService : CredentialSource::File;
    }
    const CredentialPlaces& places() const { return places_; }

private:
    CredentialPlaces places_;
};

}  // namespace corvalle
