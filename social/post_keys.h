// Keys that make a retry of a post land on the same post instead of a second one: both
// derive from the account and the item alone, so every try of one post carries the same.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvalle {

// Mastodon's Idempotency-Key (remembered by the instance for an hour).
std::string IdempotencyKey(std::string_view account, std::string_view item);

// A Bluesky record key: a TID (13 characters of base32-sortable) whose time is `anchor`
// (seconds since 1970: when the item was first seen, which the caller keeps) plus a
// microsecond offset, and whose clock id comes from the account and the item.
std::string RecordKey(std::string_view account, std::string_view item, std::int64_t anchor);

// Whether `key` has a TID's shape.
bool IsTid(std::string_view key);

}  // namespace corvalle
