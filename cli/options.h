// Command-line parsing shared by every subcommand: getopt_long underneath, so --opt=value,
// --opt value, -h/--help and -- all work as users expect of a GNU tool.
#pragma once

#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvalle::cli {

using Args = std::vector<std::string>;

struct OptionDef {
    const char* name;      // long name, without "--"
    char shortName = 0;    // 0 when the option has no short form
    bool takesValue = false;
};

struct ParsedArgs {
    std::map<std::string, std::string, std::less<>> values;  // by long name; "" for a flag; the last given
    std::map<std::string, std::vector<std::string>, std::less<>> repeated;  // every value given, in order
    Args positional;
    bool help = false;

    bool Has(std::string_view name) const { return values.find(name) != values.end(); }
    std::optional<std::string> Value(std::string_view name) const {
        auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // Every value of an option that may be given several times.
    std::vector<std::string> Values(std::string_view name) const {
        auto it = repeated.find(name);
        return it == repeated.end() ? std::vector<std::string>() : it->second;
    }
};

enum class OptionPlacement {
    Anywhere,     // options may follow positional arguments
    BeforeFirst,  // the first positional argument ends the options: free text after it
                  // (a title such as "-h") is taken as it is
};

// `-h`/`--help` is always known. Returns the message for a bad option otherwise.
std::variant<ParsedArgs, std::string> ParseOptions(const Args& args, const std::vector<OptionDef>& defs,
                                                   OptionPlacement placement = OptionPlacement::Anywhere);

// The one number parser of the command line: the whole text must be a number of type T
// within [min, max].
template <typename T>
std::optional<T> ParseNumber(std::string_view text, T min, T max) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(value >= min && value <= max))
        return std::nullopt;
    return value;
}

}  // namespace corvalle::cli
