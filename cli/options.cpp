/*
 * Turns a command's OptionDef list into getopt_long tables and scans a copy of its arguments. Each
 * long option gets code 256 plus its index, so it can never clash with a short option's character.
 * Values are stored in ParsedArgs by long name, and the operands getopt leaves behind become the
 * positional arguments. A bad option is returned as text, never printed.
 */
#include "options.h"

#include <getopt.h>

namespace corvalle::cli {

std::variant<ParsedArgs, std::string> ParseOptions(const Args& args, const std::vector<OptionDef>& defs,
                                                   OptionPlacement placement) {
    std::vector<option> longOptions;
    // "+" stops at the first operand (BeforeFirst). ":" makes a missing value return ':'. 'h' is
    // always accepted.
    std::string shortOptions = placement == OptionPlacement::BeforeFirst ? "+:h" : ":h";
    for (std::size_t i = 0; i < defs.size(); ++i) {
        const OptionDef& def = defs[i];
        longOptions.push_back({def.name, def.takesValue ? required_argument : no_argument, nullptr,
                               static_cast<int>(256 + i)});
        if (def.shortName) {
            shortOptions += def.shortName;
            if (def.takesValue) shortOptions += ':';
        }
    }
    longOptions.push_back({"help", no_argument, nullptr, 'h'});
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // getopt_long wants a mutable argv with the program's name first.
    std::vector<std::string> storage{"corvalle-cli"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    ParsedArgs parsed;
    // A zero also resets glibc's internal scan state, which Run's global scan or an earlier parse
    // has left behind.
    optind = 0;  // glibc: start a fresh scan
    opterr = 0;
    const int argc = static_cast<int>(storage.size());
    for (;;) {
        int index = -1;
        const int c = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), &index);
        if (c == -1) break;
        // This is the argument just before optind, or "" when optind is out of range.
        const std::string seen = optind - 1 < argc && optind > 0 ? argv[static_cast<std::size_t>(optind - 1)] : "";
        if (c == '?') {
            // A nonzero optopt means an unknown short option; zero means an unknown or ambiguous
            // long name.
            if (optopt) return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
            return "unknown option '" + seen + "'";
        }
        if (c == ':') {
            if (optopt >= 256) return "--" + std::string(defs[static_cast<std::size_t>(optopt - 256)].name) + " needs a value";
            return "-" + std::string(1, static_cast<char>(optopt)) + " needs a value";
        }
        if (c == 'h') {
            parsed.help = true;
            continue;
        }
        const OptionDef* def = nullptr;
        if (c >= 256) {
            def = &defs[static_cast<std::size_t>(c - 256)];
        } else {
            // When two definitions share a short name, the last one wins.
            for (const OptionDef& s : defs)
                if (s.shortName == c) def = &s;
        }
        if (!def) return "unknown option '" + seen + "'";
        // A flag stores "", so Has() reports it while Value() gives an empty string.
        const std::string value = def->takesValue && optarg ? optarg : "";
        parsed.values[def->name] = value;
        parsed.repeated[def->name].push_back(value);
    }
    // getopt_long moves the operands behind the options in argv, not in storage.
    for (int i = optind; i < argc; ++i) parsed.positional.emplace_back(argv[static_cast<std::size_t>(i)]);
    return parsed;
}

}  // namespace corvalle::cli
