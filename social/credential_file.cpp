/*
 * Keeps secrets in one JSON file shaped {"accounts": {name: {slot: value}}}, which only its owner
 * may read. Load refuses a file that is not owned by the effective user or that is open to group
 * or others. A change first runs Prepare to make the folder and file private. It then takes the
 * lock, checks ownership and mode again, reloads, edits the document and replaces the file
 * atomically. Each failure comes back as a CredentialFailure naming the file and the account.
 */
#include "credential_file.h"

#include "atomic_file.h"
#include "file_lock.h"
#include "regular_file.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvalle {

namespace {

using json = nlohmann::json;
// Reading gives up once the text passes 1 MiB, so an oversized file is never kept whole in memory.
constexpr std::size_t kMaxCredentialFileBytes = 1024 * 1024;
constexpr const char* kAccounts = "accounts";

CredentialFailure FailureFor(const std::filesystem::path& file, std::string_view account, CredentialError code) {
    CredentialFailure f;
    f.code = code;
    f.source = CredentialSource::File;
    f.account = std::string(account);
    f.path = file.string();
    return f;
}

CredentialFailure FileTrouble(const std::filesystem::path& file, std::string_view account, FileFailure failure) {
    CredentialFailure f = FailureFor(file, account, CredentialError::File);
    f.file = std::move(failure);
    return f;
}

// Only the user who runs Corvalle may own, read or write the file.
std::optional<CredentialFailure> Unsafe(int fd, const std::filesystem::path& file, std::string_view account) {
    struct stat st {};
    // The checks use fstat on the open descriptor, so they concern the very file being read.
    if (::fstat(fd, &st) != 0) return FileTrouble(file, account, SystemFailure(FileStep::Open, file.string(), errno));
    if (st.st_uid != ::geteuid()) {
        CredentialFailure f = FailureFor(file, account, CredentialError::NotOwner);
        f.owner = st.st_uid;
        return f;
    }
    // 077 covers the group and other bits: 0600 passes, while 0640 fails and is reported as 0640.
    // 07777 also keeps setuid, setgid and sticky bits in the report.
    if ((st.st_mode & 077) != 0) {
        CredentialFailure f = FailureFor(file, account, CredentialError::ModeTooOpen);
        f.mode = st.st_mode & 07777;
        return f;
    }
    return std::nullopt;
}

// The document, {} for a missing or empty file; a file that is not one is refused and
// never saved over.
tl::expected<json, CredentialFailure> Load(const std::filesystem::path& file, std::string_view account) {
    RegularFile opened = OpenRegularFile(file, O_RDONLY);
    if (!opened) {
        // A missing file means no credentials yet, not an error.
        if (opened.missing()) return json::object();
        return tl::unexpected(FileTrouble(file, account, opened.failure));
    }
    if (auto unsafe = Unsafe(opened.fd.get(), file, account)) return tl::unexpected(*unsafe);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(opened.fd.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return tl::unexpected(FileTrouble(file, account, SystemFailure(FileStep::Read, file.string(), errno)));
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // The size is checked after each append, so the limit is overrun by at most one buffer
        // before refusing.
        if (text.size() > kMaxCredentialFileBytes)
            return tl::unexpected(
                FileTrouble(file, account, TooLargeFailure(FileStep::Read, file.string(), kMaxCredentialFileBytes)));
    }
    // A file of only whitespace counts as empty.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return json::object();
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded())
        return tl::unexpected(FileTrouble(file, account, NotValidFailure(file.string(), FileFormat::Json, "")));
    // "accounts" may be absent, but when present it must be an object, as must the top level.
    if (!doc.is_object() || (doc.contains(kAccounts) && !doc[kAccounts].is_object()))
        return tl::unexpected(FileTrouble(file, account, NotValidFailure(file.string(), FileFormat::Document, kAccounts)));
    return doc;
}

// The folder is made private when Corvalle makes it; the file is made 0600 before
// anything is written, so no secret is ever readable by others, not even for a moment.
std::optional<CredentialFailure> Prepare(const std::filesystem::path& file, std::string_view account) {
    const std::filesystem::path folder = file.parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        // Parents are made with default modes and their error is ignored; any such failure
        // surfaces through mkdir. mkdir then makes the last folder 0700 itself, and EEXIST is
        // tolerated if the folder appeared meanwhile.
        std::filesystem::create_directories(folder.parent_path(), ec);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return FileTrouble(file, account, SystemFailure(FileStep::Create, folder.string(), errno));
    }
    // O_EXCL creates the file 0600 only when it does not exist yet. An existing file is left alone
    // (EEXIST) for Unsafe to judge, and made is not used further.
    UniqueFd made(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!made && errno != EEXIST) return FileTrouble(file, account, SystemFailure(FileStep::Create, file.string(), errno));
    return std::nullopt;
}

}  // namespace

tl::expected<std::string, CredentialFailure> ReadCredentialFile(const std::filesystem::path& file,
                                                               std::string_view account, CredentialSlot slot) {
    auto doc = Load(file, account);
    if (!doc) return tl::unexpected(doc.error());
    const json& accounts = doc->value(kAccounts, json::object());
    auto entry = accounts.find(std::string(account));
    if (entry != accounts.end() && entry->is_object())
        if (auto value = entry->find(std::string(SlotName(slot))); value != entry->end() && value->is_string())
            return value->get<std::string>();
    return tl::unexpected(FailureFor(file, account, CredentialError::NotFound));
}

tl::expected<void, CredentialFailure> ChangeCredentialFile(const std::filesystem::path& file, std::string_view account,
                                                           std::optional<CredentialSlot> slot,
                                                           std::optional<std::string_view> value) {
    if (value) {
        if (auto problem = Prepare(file, account)) return tl::unexpected(*problem);
    } else if (!std::filesystem::exists(file)) {
        return {};  // nothing to forget
    }
    FileLock lock = LockReplacedFile(file);
    if (!lock) return tl::unexpected(FileTrouble(file, account, lock.failure));
    // Ownership and mode are checked on the lock's descriptor, and Load checks them again on its
    // own.
    if (auto unsafe = Unsafe(lock.fd.get(), file, account)) return tl::unexpected(*unsafe);
    auto doc = Load(file, account);
    if (!doc) return tl::unexpected(doc.error());
    // operator[] adds "accounts" when absent, and a value of another type is replaced by an empty
    // object.
    json& accounts = (*doc)[kAccounts];
    if (!accounts.is_object()) accounts = json::object();
    const std::string name(account);
    if (value) {
        json& entry = accounts[name];
        if (!entry.is_object()) entry = json::object();
        entry[std::string(SlotName(*slot))] = std::string(*value);
    } else if (auto entry = accounts.find(name); entry != accounts.end()) {
        if (slot && entry->is_object()) entry->erase(std::string(SlotName(*slot)));
        if (!slot || (entry->is_object() && entry->empty())) accounts.erase(entry);
    }
    std::string text;
    try {
        // With the default strict handler, dump throws type_error on invalid UTF-8, and it is
        // caught before anything reaches disk.
        text = doc->dump(2) + "\n";
    } catch (const json::type_error&) {  // a value that is not UTF-8: nothing is saved
        return tl::unexpected(FileTrouble(file, account, CannotStoreFailure(file.string(), name)));
    }
    // The text is written through WriteFileAtomically rather than over the file in place,
    // replacing it whole.
    if (auto written = WriteFileAtomically(file, text); !written)
        return tl::unexpected(FileTrouble(file, account, written.error()));
    return {};
}

}  // namespace corvalle
