/*
 * Decides where an account's secrets are read and written, and turns failures into command-line
 * text. CredentialPlacesFrom reads the environment once into CredentialPlaces, and CredentialStore
 * consults it on every call. Get tries a systemd credential file for secrets, then either the
 * Secret Service or the credentials file, while Put and Remove only ever touch the writable one of
 * those two. The systemd folder is read here directly, with a size cap and trailing line ends
 * removed; the Secret Service and the credentials file are reached through their own functions.
 */
#include "credential_store.h"

#include "credential_file.h"
#include "regular_file.h"
#include "secret_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace corvalle {

namespace {

// Reading stops with a File failure once the collected bytes exceed this, so a file of exactly 64
// KiB is accepted and one byte more is refused.
constexpr std::size_t kMaxSystemdCredentialBytes = 64 * 1024;

// A name that stays inside the credentials folder.
bool IsPlainFileName(std::string_view name) {
    // Rejects empty, "." and ".." names and any name with a slash or NUL, so `dir / account` can
    // neither climb out of the folder nor reach into a subfolder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// systemd's copy of the secret: the file named after the account, a final line end
// (as `echo` leaves one) taken off.
tl::expected<std::string, CredentialFailure> ReadSystemdCredential(const std::filesystem::path& dir,
                                                                  std::string_view account) {
    CredentialFailure failure;
    failure.source = CredentialSource::Systemd;
    failure.account = std::string(account);
    // An unusable name is reported as NotFound, the default code, with no path, so Get falls
    // through to the next source.
    if (!IsPlainFileName(account)) return tl::unexpected(failure);
    const std::filesystem::path path = dir / account;
    failure.path = path.string();
    RegularFile opened = OpenRegularFile(path, O_RDONLY);
    if (!opened) {
        // A missing file is NotFound too; any other open failure becomes a File failure carrying
        // the opener's details.
        if (opened.missing()) return tl::unexpected(failure);
        failure.code = CredentialError::File;
        failure.file = opened.failure;
        return tl::unexpected(failure);
    }
    std::string value;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(opened.fd.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than treated as an error.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure.code = CredentialError::File;
            failure.file = SystemFailure(FileStep::Read, path.string(), errno);
            return tl::unexpected(failure);
        }
        if (n == 0) break;
        value.append(buffer, static_cast<std::size_t>(n));
        if (value.size() > kMaxSystemdCredentialBytes) {
            failure.code = CredentialError::File;
            failure.file = TooLargeFailure(FileStep::Read, path.string(), kMaxSystemdCredentialBytes);
            return tl::unexpected(failure);
        }
    }
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    // The loop above strips every trailing CR and LF, not just one, so "abc\r\n\n" comes back as
    // "abc"; line ends inside the value stay.
    return value;
}

}  // namespace

std::string_view SlotName(CredentialSlot slot) { return slot == CredentialSlot::Secret ? "secret" : "session"; }

std::string_view SourceName(CredentialSource source) {
    switch (source) {
        case CredentialSource::Systemd: return "systemd";
        case CredentialSource::SecretService: return "secret-service";
        // File and any value outside the enum leave the switch and give "file".
        case CredentialSource::File: break;
    }
    return "file";
}

std::string CredentialFailureText(const CredentialFailure& f) {
    switch (f.code) {
        case CredentialError::NotFound:
            // A Secret Service miss names no path; other sources name the path, or the credentials
            // file in general when the path is empty.
            return "no credential is stored for the account " + f.account +
                   (f.source == CredentialSource::SecretService ? " in the Secret Service"
                                                                 : " in " + (f.path.empty() ? "the credentials file" : f.path));
        case CredentialError::ModeTooOpen: {
            char mode[8];
            // Four octal digits, so a mode of 0644 prints as "0644".
            std::snprintf(mode, sizeof mode, "%04o", f.mode);
            return f.path + " may be read or written by others (mode " + mode +
                   "): it is not used; make it private with chmod 600";
        }
        case CredentialError::NotOwner:
            return f.path + " belongs to another user (uid " + std::to_string(f.owner) + "): it is not used";
        case CredentialError::File: return FileFailureText(f.file);
        case CredentialError::SecretService: return "the Secret Service failed: " + f.reason;
    }
    // Reached only for a code outside the enum.
    return {};
}

CredentialPlaces CredentialPlacesFrom(const Getenv& getenv) {
    CredentialPlaces places;
    // An empty value counts as unset, so no systemd folder is used.
    if (const char* dir = getenv("CREDENTIALS_DIRECTORY"); dir && *dir) places.systemdDir = dir;
    places.secretService = SecretServiceOffered(getenv);
    std::filesystem::path config;
    // A relative XDG_CONFIG_HOME is ignored, and with no usable HOME either the path is relative
    // to the working directory. For example, HOME=/home/u with no XDG_CONFIG_HOME gives
    // /home/u/.config/corvalle/credentials.
    if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') config = xdg;
    else if (const char* home = getenv("HOME"); home && *home) config = std::filesystem::path(home) / ".config";
    else config = ".config";
    places.file = config / "corvalle" / "credentials";
    return places;
}

CredentialStore CredentialStore::FromEnvironment() { return CredentialStore(CredentialPlacesFrom(&std::getenv)); }

tl::expected<std::string, CredentialFailure> CredentialStore::Get(std::string_view account, CredentialSlot slot) const {
    // systemd is consulted only for the Secret slot; a session always comes from the Secret
    // Service or the file.
    if (places_.systemdDir && slot == CredentialSlot::Secret) {
        auto passed = ReadSystemdCredential(*places_.systemdDir, account);
        // Only NotFound falls through. A found value, or a read failure such as an oversized file,
        // is returned as it is, so another source cannot mask it.
        if (passed || passed.error().code != CredentialError::NotFound) return passed;
    }
    // The Secret Service and the file are alternatives, not a chain: when the bus offers the
    // service, the file is never read.
    if (places_.secretService) return LookupSecret(account, slot);
    return ReadCredentialFile(places_.file, account, slot);
}

std::optional<CredentialSource> CredentialStore::SecretSource(std::string_view account) const {
    // A systemd failure other than a miss makes both this test and the Get below fail, so the
    // answer is nullopt.
    if (places_.systemdDir && ReadSystemdCredential(*places_.systemdDir, account)) return CredentialSource::Systemd;
    // Otherwise a secret that Get finds is credited to the writable source.
    if (Get(account, CredentialSlot::Secret)) return Writable();
    return std::nullopt;
}

tl::expected<CredentialSource, CredentialFailure> CredentialStore::Put(std::string_view account, CredentialSlot slot,
                                                                      std::string_view value) const {
    // Never writes to systemd's folder; the returned source tells the caller where the value went.
    if (places_.secretService) {
        if (auto stored = StoreSecret(account, slot, value); !stored) return tl::unexpected(stored.error());
        return CredentialSource::SecretService;
    }
    if (auto stored = ChangeCredentialFile(places_.file, account, slot, value); !stored)
        return tl::unexpected(stored.error());
    return CredentialSource::File;
}

tl::expected<void, CredentialFailure> CredentialStore::Remove(std::string_view account) const {
    if (places_.secretService) return ClearSecrets(account);
    // With no slot and no value, every slot of the account is cleared from the file.
    return ChangeCredentialFile(places_.file, account, std::nullopt, std::nullopt);
}

}  // namespace corvalle
