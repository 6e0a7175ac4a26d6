/*
 * Loads the run log's HMAC key from its file, makes one only for a writer, and hashes URLs with
 * it. LoadRunLogKey always reads first. A missing file under KeyUse::Create leads to Create, which
 * writes random hex digits to a uniquely named temporary file and links it into place. When
 * another process linked its key first, Create reads that key instead.
 */
#include "log_key.h"

#include "regular_file.h"
#include "syscalls.h"
#include "unique_fd.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace corvalle {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::size_t kTextBytes = 2 * RunLogKey::kBytes + 1;  // hex digits and a line feed

// Accepts either case of hex digit, so a key edited by hand in capitals still parses; -1 marks any
// other character.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A trailing line feed is optional; the rest must be exactly two hex digits per byte, high one
// first, so "a0" gives 10*16+0 = 160.
std::optional<RunLogKey> ParseKey(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (text.size() != 2 * RunLogKey::kBytes) return std::nullopt;
    std::array<unsigned char, RunLogKey::kBytes> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return RunLogKey(bytes);
}

// errno is taken as a default argument, so this must be called straight after the failing system
// call, before anything else can change errno.
tl::unexpected<FileFailure> Failed(FileStep step, const std::filesystem::path& path, int errnum = errno) {
    return tl::unexpected(SystemFailure(step, path.string(), errnum));
}

using Loaded = tl::expected<std::optional<RunLogKey>, FileFailure>;

Loaded Read(const std::filesystem::path& file) {
    RegularFile opened = OpenRegularFile(file, O_RDONLY | O_NOFOLLOW);
    if (!opened) {
        if (opened.missing()) return std::optional<RunLogKey>();
        // O_NOFOLLOW: a symlink here could lead the key anywhere.
        if (opened.error == ELOOP) return tl::unexpected(NotAFileFailure(FileStep::Open, file.string(), NodeKind::Other));
        return tl::unexpected(opened.failure);
    }
    struct stat info {};
    if (::fstat(opened.fd.get(), &info) != 0) return Failed(FileStep::Open, file);
    // Whoever could read the key could guess an id back from its hash.
    if ((info.st_mode & 077) != 0 && ::fchmod(opened.fd.get(), 0600) != 0) return Failed(FileStep::Open, file);
    // The buffer holds one byte more than a well-formed file. A longer file therefore reaches
    // ParseKey with the wrong length and is refused, instead of being cut short to a seemingly
    // valid key.
    char text[kTextBytes + 1];
    std::size_t got = 0;
    while (got < sizeof text) {
        const ssize_t n = ::read(opened.fd.get(), text + got, sizeof text - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(FileStep::Read, file);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    std::optional<RunLogKey> key = ParseKey(std::string_view(text, got));
    if (!key)
        return tl::unexpected(NotValidFailure(file.string(), FileFormat::Document,
                                              "not a key of 64 hex digits (remove it to make a new one)"));
    return key;
}

// Writes a new key to a temporary file and links it into place; a key another program
// linked first wins, and is read instead.
Loaded Create(const std::filesystem::path& file) {
    std::array<unsigned char, RunLogKey::kBytes> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        return tl::unexpected(CannotStoreFailure(file.string(), "no random bytes for a new key"));
    std::string text;
    for (unsigned char b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 0xF];
    }
    text += '\n';

    // The pid and a random number keep the temporary names of concurrent makers apart; O_EXCL
    // below fails rather than reuse an existing name.
    std::random_device random;
    const std::filesystem::path folder = file.parent_path();
    const std::string name = "." + file.filename().string() + "." + std::to_string(::getpid()) + "." +
                             std::to_string(random() % 1000000) + ".tmp";
    const std::filesystem::path temp = folder.empty() ? std::filesystem::path(name) : folder / name;
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return Failed(FileStep::Create, temp);
    // Removes the temporary name on every return. After a successful link the key stays reachable
    // through `file`; after a failure nothing is left behind.
    struct Unlink {
        const std::filesystem::path& path;
        ~Unlink() { ::unlink(path.c_str()); }
    } unlinkTemp{temp};
    // The umask may only take bits away; 0600 it is, whatever it is.
    if (::fchmod(fd.get(), 0600) != 0) return Failed(FileStep::Create, temp);
    for (std::string_view rest = text; !rest.empty();) {
        const ssize_t n = sys::Write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Failed(FileStep::Write, temp);
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // The key is synced and closed before it is linked, so the linked name never shows a partly
    // written key.
    if (sys::Fsync(fd.get()) != 0) return Failed(FileStep::Sync, temp);
    if (!fd.Close()) return Failed(FileStep::Close, temp);
    // Unlike rename, link fails with EEXIST instead of replacing the target, which is how a key
    // placed first by another process wins.
    if (::link(temp.c_str(), file.c_str()) != 0) {
        if (errno != EEXIST) return Failed(FileStep::Replace, file);
        return Read(file);
    }
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) sys::FsyncFolder(dir.get());
    return ParseKey(text);
}

}  // namespace

// Gives an empty string if HMAC fails; otherwise each digest byte becomes two lowercase hex
// digits.
std::string RunLogKey::Hash(std::string_view url) const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), bytes_.data(), static_cast<int>(bytes_.size()),
              reinterpret_cast<const unsigned char*>(url.data()), url.size(), digest, &size))
        return {};
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    return hex;
}

Loaded LoadRunLogKey(const std::filesystem::path& file, KeyUse use) {
    Loaded key = Read(file);
    // A failure, a key that was found, or a read-only use returns at once, so only a missing key
    // under KeyUse::Create is made.
    if (!key || *key || use == KeyUse::Read) return key;
    return Create(file);
}

}  // namespace corvalle
