/*
 * Maps each StartupProblem to its fixed Japanese message from the header; any value outside the
 * three cases falls back to the broken-tool-information text.
 */
#include "startup_text.h"

namespace corvalle {

const char* StartupMessage(StartupProblem problem) {
    switch (problem) {
        case StartupProblem::ToolInfoMissing: return kToolInfoMissing;
        case StartupProblem::ToolInfoBroken: return kToolInfoBroken;
        case StartupProblem::StartPageEmpty: return kStartPageEmpty;
    }
    return kToolInfoBroken;
}

}  // namespace corvalle
