// How the caps of HttpLimits are told when an answer runs past them.
#pragma once

#include <cstdint>
#include <string>

namespace corvalle {

inline std::string SizeText(std::int64_t bytes) {
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

inline std::string HeadersTooLargeMessage(std::int64_t cap) { return "response headers larger than " + SizeText(cap); }
inline std::string BodyTooLargeMessage(std::int64_t cap) { return "response body larger than " + SizeText(cap); }
inline constexpr const char* kSinkFailedMessage = "the response body could not be stored";

}  // namespace corvalle
