// Judges a ping server's answer: did the server take the ping?
#pragma once

#include "failure.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

struct PingVerdict {
    bool accepted = false;  // an XML-RPC response whose flerror is false
    std::string detail;     // the server's message, the fault, or why the answer is not one (UTF-8)
    std::optional<Failure> failure;  // why not, when not accepted
    std::string message;    // the server's message, as it said it
};

// `httpStatus` and `body` as the exchange received them.
PingVerdict JudgePingResponse(long httpStatus, std::string_view body);

}  // namespace corvalle
