// How a run's time limit bounds each kind of exchange: the time bounds are held to it,
// never raised by it, and the caps and redirect counts stay the kind's own.
#include "run_time_limit.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvalle {
namespace {

HttpLimits KeyFileLimits() {
    HttpLimits limits = kPingLimits;
    limits.maxBodyBytes = 4096;
    return limits;
}

TEST(RunTimeLimitBounds, HoldsEachKindsTimeBoundsAndKeepsItsCaps) {
    struct Case {
        const char* name;
        HttpLimits kind;
        std::optional<long> seconds;
        long connect, total;
    } cases[] = {
        {"ping, no run limit", kPingLimits, std::nullopt, 10, 30},
        {"fetch, no run limit", kFetchLimits, std::nullopt, 10, 60},
        {"ping, 2 s", kPingLimits, 2, 2, 2},
        {"fetch, 2 s", kFetchLimits, 2, 2, 2},
        {"key file, 5 s", KeyFileLimits(), 5, 5, 5},
        {"ping, 20 s: connecting stays at 10", kPingLimits, 20, 10, 20},
        {"fetch, 30 s: the longest run limit", kFetchLimits, 30, 10, 30},
        {"ping, 45 s: a limit never lengthens a bound", kPingLimits, 45, 10, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunTimeLimit limit{c.seconds};
        const HttpLimits held = limit.For(c.kind);
        EXPECT_EQ(held.connectTimeoutSeconds, c.connect);
        EXPECT_EQ(held.totalTimeoutSeconds, c.total);
        EXPECT_EQ(held.maxBodyBytes, c.kind.maxBodyBytes);
        EXPECT_EQ(held.maxHeaderBytes, c.kind.maxHeaderBytes);
        EXPECT_EQ(held.maxRedirects, c.kind.maxRedirects);

        HttpRequest request;
        request.limits = c.kind;
        limit.Bound(request);
        EXPECT_EQ(request.limits.connectTimeoutSeconds, c.connect);
        EXPECT_EQ(request.limits.totalTimeoutSeconds, c.total);
        EXPECT_EQ(request.limits.maxRedirects, c.kind.maxRedirects);
    }
}

}  // namespace
}  // namespace corvalle
