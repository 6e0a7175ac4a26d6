#include "commands.h"

#include <iostream>

namespace corvalle::cli {

int Fail(int status, const std::string& message) {
    std::cerr << "corvalle-cli: " << message << '\n';
    return status;
}

bool WantsHelp(const Args& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

bool TakeValue(const Args& args, std::size_t& i, std::string& value) {
    if (i + 1 >= args.size()) return false;
    value = args[++i];
    return true;
}

}  // namespace corvalle::cli
