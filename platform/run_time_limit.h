// One time limit for every exchange of a run. Each kind of exchange has bounds of its
// own (kPingLimits, kFetchLimits); a run given a limit (the command line's --timeout)
// holds every exchange it makes to it, the first ones and those that follow others (a
// classic ping after a refused extendedPing, the hubs after the feed read) alike. Body
// caps and redirect counts stay each kind's own.
#pragma once

#include "http_client.h"

#include <algorithm>
#include <optional>

namespace corvalle {

struct RunTimeLimit {
    // Seconds an exchange may take in all, connecting included. Without one, each kind
    // keeps its own bounds (connect 10 s, a ping 30 s, a page or feed fetch 60 s).
    std::optional<long> seconds;

    // `kind`'s limits with their time bounds held to the run's.
    HttpLimits For(HttpLimits kind) const {
        if (seconds) {
            kind.connectTimeoutSeconds = std::min(kind.connectTimeoutSeconds, *seconds);
            kind.totalTimeoutSeconds = std::min(kind.totalTimeoutSeconds, *seconds);
        }
        return kind;
    }
    // Holds `request` to the run's limit.
    void Bound(HttpRequest& request) const { request.limits = For(request.limits); }
};

}  // namespace corvalle
