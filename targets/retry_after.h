// When an answer's Retry-After header lets the other side be asked again: one reading
// for IndexNow's 429 and the networks' rate limits.
#pragma once

#include "http_client.h"

#include <ctime>
#include <optional>

namespace corvalle {

// Retry-After as seconds (any count past `longest`, one too big for a number included,
// is `longest`) or an HTTP date (held between `now` and `now + longest`); nothing when
// the answer has none that can be read.
std::optional<std::time_t> RetryAfter(const HttpOutcome& outcome, std::time_t now, std::time_t longest);

}  // namespace corvalle
