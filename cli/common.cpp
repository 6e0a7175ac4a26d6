/*
 * Shared output helpers. Context::Fail and FailWithoutFolder write error lines, ParseOrFail parses
 * options and prints the usage when that fails, and the Print functions write tab-separated or
 * JSON lines for results, skips and dry-run "would" lines. Text bound for the terminal passes
 * through ShownSafely or JsonShownSafely. Server addresses are masked with MaskedResult or
 * MaskedUrl, except for social account names.
 */
#include "commands.h"

#include "private_url.h"
#include "run_log.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>

namespace corvalle::cli {

int Context::Fail(int status, const std::string& message) const {
    const std::string folder = folder_.root().string();
    std::cerr << "corvalle-cli: " << ShownSafely(message);
    // This is a plain substring test. A message that already quotes the folder's path, or a file
    // path inside it, gets no "(folder …)" suffix.
    if (message.find(folder) == std::string::npos) std::cerr << " (folder " << ShownSafely(folder) << ")";
    std::cerr << '\n';
    return status;
}

int FailWithoutFolder(int status, const std::string& message) {
    std::cerr << "corvalle-cli: " << ShownSafely(message) << '\n';
    return status;
}

std::optional<ParsedArgs> ParseOrFail(const Context& cx, const std::string& command, const Args& args,
                                      const std::vector<OptionDef>& defs, const char* usage, int& exitStatus,
                                      OptionPlacement placement) {
    auto parsed = ParseOptions(args, defs, placement);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << usage;
        // The usage goes to stderr before the error line, and the command exits 2.
        exitStatus = cx.Fail(2, command + ": " + *error);
        return std::nullopt;
    }
    ParsedArgs& result = std::get<ParsedArgs>(parsed);
    // Help is checked only after a successful parse, so a bad option beside --help still fails
    // with status 2.
    if (result.help) {
        std::cout << usage;
        exitStatus = 0;
        return std::nullopt;
    }
    return std::move(result);
}

void PrintResult(const PingResult& result, bool json) {
    const PingResult r = MaskedResult(result);
    if (json) {
        std::cout << JsonShownSafely(ResultJson(r)) << '\n';
    } else {
        std::cout << StatusName(r.status) << '\t' << ShownSafely(r.server) << '\t' << ShownSafely(r.site) << '\t' << ShownSafely(r.detail)
                  << '\t' << KindName(r.kind) << '\n';
    }
}


namespace {
void PrintOther(const char* status, const std::string& wholeServer, const std::string& site, const std::string& why,
                const std::string& kind, bool json) {
    // Empty and "-" (the whole blog) pass unchanged. For mastodon and bluesky lines the server is
    // an account name, not a URL, so it is left unmasked.
    const std::string server = wholeServer.empty() || wholeServer == "-" ? wholeServer
                               : kind == "mastodon" || kind == "bluesky" ? wholeServer
                                                                         : MaskedUrl(wholeServer);
    if (json) {
        nlohmann::ordered_json line{{"status", status}, {"server", server}, {"site", site}, {"detail", why}};
        // PrintSkip passes an empty kind, so skip lines carry no kind field or column.
        if (!kind.empty()) line["kind"] = kind;
        // The replace handler turns invalid UTF-8 into replacement characters instead of letting
        // dump throw; indent -1 keeps the object on one line.
        std::cout << JsonShownSafely(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) << '\n';
    } else {
        std::cout << status << '\t' << ShownSafely(server) << '\t' << ShownSafely(site) << '\t' << ShownSafely(why);
        if (!kind.empty()) std::cout << '\t' << kind;
        std::cout << '\n';
    }
}
}  // namespace

void PrintSkip(const std::string& site, const std::string& why, bool json, const std::string& server) {
    PrintOther("skip", server, site, why, "", json);
}

void PrintWould(const std::string& site, const std::string& server, const std::string& why, const std::string& kind,
                bool json) {
    PrintOther("would", server, site, why, kind, json);
}

}  // namespace corvalle::cli
