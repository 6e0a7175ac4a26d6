#include "commands.h"

#include "run_log.h"

#include <iostream>

namespace corvalle::cli {

int Fail(int status, const std::string& message) {
    std::cerr << "corvalle-cli: " << message << '\n';
    return status;
}

std::optional<ParsedArgs> ParseOrFail(const std::string& command, const Args& args,
                                      const std::vector<OptionDef>& defs, const char* usage, int& exitStatus,
                                      OptionPlacement placement) {
    auto parsed = ParseOptions(args, defs, placement);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << usage;
        exitStatus = Fail(2, command + ": " + *error);
        return std::nullopt;
    }
    ParsedArgs& result = std::get<ParsedArgs>(parsed);
    if (result.help) {
        std::cout << usage;
        exitStatus = 0;
        return std::nullopt;
    }
    return std::move(result);
}

void PrintResult(const PingResult& r, bool json) {
    if (json) {
        std::cout << ResultJson(r) << '\n';
    } else {
        std::cout << StatusName(r.status) << '\t' << OneLine(r.server) << '\t' << OneLine(r.site) << '\t' << OneLine(r.detail)
                  << '\t' << KindName(r.kind) << '\n';
    }
}


}  // namespace corvalle::cli
