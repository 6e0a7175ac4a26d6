// The window's Japanese for what a target's line says, rendered from its kind and
// parameters (never from its English words). What another machine said is shown in its
// own words; each common failure also says in a line what to do.
#pragma once

#include "failure.h"
#include "ping_result.h"

#include <string>

namespace corvalle {

// A failure of a line of `kind`.
std::string JapaneseFailure(const Failure& failure, TargetKind kind);

// What a whole line says: its failure or what it tells, and a fallback to the classic
// ping. A line of an older log, which kept only its English detail, shows that as it is.
std::string JapaneseDetail(const PingResult& result);

}  // namespace corvalle
