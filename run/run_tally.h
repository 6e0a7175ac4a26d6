// How a run's targets came out, and the exit status a caller can act on: 0 when every
// target was ok (or skipped), 75 (EX_TEMPFAIL) when every failure was one that may pass
// by itself, so trying again later makes sense, 1 otherwise.
#pragma once

#include "ping_result.h"

namespace corvalle {

inline constexpr int kExitTemporaryFailure = 75;

// A failure that may pass by itself: no connection, a failed name lookup, a time-out,
// an HTTP 5xx or 429. An XML-RPC fault, any other HTTP status, a TLS failure, a cap
// exceeded or an answer that cannot be read is there to stay.
bool IsTransient(const PingResult& result);

struct RunTally {
    int ok = 0, fault = 0, error = 0;
    int permanent = 0;  // failures there to stay
    void Add(const PingResult& result);
    int total() const { return ok + fault + error; }
    int ExitStatus() const;
};

}  // namespace corvalle
