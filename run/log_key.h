// The run log's key: the secret that HMAC-SHA256 hashes of server URLs are made with,
// so the log can count a server's health without holding its private part, and a reader
// of the log alone cannot guess a short ranking-site id back from its hash. It lives in
// "pinglog.key" (Folder::runLogKey) in the working folder, readable by its owner only.
#pragma once

#include "file_failure.h"

#include <tl/expected.hpp>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

class RunLogKey {
public:
    static constexpr std::size_t kBytes = 32;
    explicit RunLogKey(const std::array<unsigned char, kBytes>& bytes) : bytes_(bytes) {}

    // HMAC-SHA256 of `url` with the key, as 64 lowercase hex digits.
    std::string Hash(std::string_view url) const;

private:
    std::array<unsigned char, kBytes> bytes_;
};

enum class KeyUse {
    Read,    // a missing key is no failure: nothing was hashed with it
    Create,  // a missing key is made, for a writer
};

// The key in `file` (64 hex digits and a line feed). Made on first need with random
// bytes from the OS: written to a temporary file of mode 0600 and linked into place, so
// two programs making it at once agree on one key and nobody reads half of one. A key
// file that others may read is narrowed to 0600 before it is used. Something other than
// a regular file, or a file that holds no key, is refused and left as it is.
tl::expected<std::optional<RunLogKey>, FileFailure> LoadRunLogKey(const std::filesystem::path& file, KeyUse use);

}  // namespace corvalle
