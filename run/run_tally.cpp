/*
 * Tallies each result by status, counting permanent failures apart, and derives the run's exit
 * status.
 */
#include "run_tally.h"

namespace corvalle {

bool IsTransient(const PingResult& r) { return r.status != PingStatus::Ok && r.failure && IsTransient(*r.failure); }

void RunTally::Add(const PingResult& result) {
    ++(result.status == PingStatus::Ok ? ok : result.status == PingStatus::Fault ? fault : error);
    if (result.status != PingStatus::Ok && !IsTransient(result)) ++permanent;
}

int RunTally::ExitStatus() const {
    // No results give 0 == 0, so an empty run exits 0.
    if (ok == total()) return 0;
    return permanent > 0 ? 1 : kExitTemporaryFailure;
}

}  // namespace corvalle
