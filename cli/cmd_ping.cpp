#include "commands.h"

namespace corvalle::cli {

int RunPing(const Args&) { return Fail(2, "ping: not available yet"); }

}  // namespace corvalle::cli
