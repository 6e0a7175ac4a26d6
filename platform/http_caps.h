// The caps of HttpLimits as the transfer keeps them, and how they are told when an
// answer runs past them.
#pragma once

#include "http_client.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvalle {

inline std::string SizeText(std::int64_t bytes) {
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

inline std::string HeadersTooLargeMessage(std::int64_t cap) { return "response headers larger than " + SizeText(cap); }
inline std::string BodyTooLargeMessage(std::int64_t cap) { return "response body larger than " + SizeText(cap); }
inline std::string TooManyRedirectsMessage(std::int64_t cap) {
    return "more than " + std::to_string(cap) + " redirects (a redirect loop?)";
}
inline constexpr const char* kSinkFailedMessage = "the response body could not be stored";

// A body as it arrives: counted against its cap, and passed on to the sink in pieces of
// at most 1024 bytes, as BodySink promises.
class BodyPassage {
public:
    enum class Result { Taken, OverCap, Refused };
    BodyPassage(std::int64_t cap, BodySink sink) : cap_(cap), sink_(std::move(sink)) {}

    Result Pass(std::string_view data) {
        bytes_ += static_cast<std::int64_t>(data.size());
        if (bytes_ > cap_) return Result::OverCap;
        while (!data.empty()) {
            const std::string_view piece = data.substr(0, 1024);
            if (!sink_(piece)) return Result::Refused;
            data.remove_prefix(piece.size());
        }
        return Result::Taken;
    }

private:
    std::int64_t cap_;
    BodySink sink_;
    std::int64_t bytes_ = 0;
};

}  // namespace corvalle
