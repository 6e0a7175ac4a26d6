/*
 * Derives deterministic keys from an account and an item through one 64-bit FNV-1a hash. It makes
 * an idempotency key, and a 13-character sortable record key that also folds in a time in seconds.
 */
#include "post_keys.h"

#include <cstdio>

namespace corvalle {

namespace {

constexpr std::string_view kSortable = "234567abcdefghijklmnopqrstuvwxyz";

// FNV-1a, 64 bits: stable across builds and machines, which std::hash is not.
std::uint64_t Hash(std::string_view account, std::string_view item) {
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&](std::string_view text) {
        for (char c : text) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
    };
    mix(account);
    // A NUL between the two parts keeps ("ab", "c") and ("a", "bc") apart.
    mix(std::string_view("\0", 1));
    mix(item);
    return h;
}

}  // namespace

std::string IdempotencyKey(std::string_view account, std::string_view item) {
    char hex[17];
    // Sixteen lowercase hex digits, so the same account and item always give the same key.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Hash(account, item)));
    return std::string("corvalle-") + hex;
}

std::string RecordKey(std::string_view account, std::string_view item, std::int64_t anchor) {
    const std::uint64_t h = Hash(account, item);
    const std::uint64_t seconds = anchor > 0 ? static_cast<std::uint64_t>(anchor) : 0;
    // 53 bits of microseconds, then a 10-bit clock id; the top bit stays 0.
    const std::uint64_t micros = (seconds * 1000000 + (h % 1000000)) & ((1ull << 53) - 1);
    std::uint64_t value = (micros << 10) | ((h >> 40) & 0x3FF);
    // Thirteen base-32 digits hold 65 bits. Since 2 to 7 sort before a to z, keys compare as
    // strings the way their values compare as numbers.
    std::string key(13, '2');
    for (int i = 12; i >= 0; --i) {
        key[static_cast<std::size_t>(i)] = kSortable[value & 31];
        value >>= 5;
    }
    return key;
}

bool IsTid(std::string_view key) {
    // The first digit must be among the first 16 of the alphabet, so the top bit is 0.
    if (key.size() != 13 || kSortable.substr(0, 16).find(key[0]) == std::string_view::npos) return false;
    for (char c : key)
        if (kSortable.find(c) == std::string_view::npos) return false;
    return true;
}

}  // namespace corvalle
