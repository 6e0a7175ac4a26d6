/*
 * Counts one run's results and turns them into an exit code: 0 when ok equals total(), 1 when any
 * failure is permanent, otherwise kExitTemporaryFailure.
 */
#include "run_tally.h"

namespace corvalle {

// Transient means a 429, any 5xx, or an Error from connecting or a timeout.
bool IsTransient(const PingResult& r) {
    if (r.status == PingStatus::Ok) return false;
    if (r.httpStatus == 429 || (r.httpStatus >= 500 && r.httpStatus <= 599)) return true;
    return r.status == PingStatus::Error && (r.transfer == TransferError::Connect || r.transfer == TransferError::Timeout);
}

void RunTally::Add(const PingResult& result) {
    ++(result.status == PingStatus::Ok ? ok : result.status == PingStatus::Fault ? fault : error);
    if (result.status != PingStatus::Ok && !IsTransient(result)) ++permanent;
}

int RunTally::ExitStatus() const {
    if (ok == total()) return 0;
    return permanent > 0 ? 1 : kExitTemporaryFailure;
}

}  // namespace corvalle
