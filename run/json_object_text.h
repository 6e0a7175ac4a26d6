// One JSON object written as text field by field, without building it first: a run log
// writes a line for every exchange, and making and dumping an object for each costs more
// than the exchange's own bookkeeping.
#pragma once

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>

namespace corvalle {

// Appends to `out` the bytes nlohmann::json's dump(-1, ' ', false, replace) gives for an
// object of these fields in this order: strings as UTF-8 with only '"', '\\' and
// control characters escaped, bytes that are not UTF-8 as U+FFFD. Keys are the
// program's own names, which need no escaping; the caller adds each key once.
class JsonObjectText {
public:
    explicit JsonObjectText(std::string& out) : out_(out) { out_ += '{'; }

    void Add(std::string_view key, std::string_view value) {
        Key(key);
        AppendJsonString(out_, value);
    }
    void Add(std::string_view key, const char* value) { Add(key, std::string_view(value)); }
    template <std::integral Number>
        requires(!std::same_as<Number, bool>)
    void Add(std::string_view key, Number value) {
        Key(key);
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, end);
    }
    // Closes the object; nothing may be added after.
    void End() { out_ += '}'; }

    // `value` as a JSON string, quotes included, appended to `out`.
    static void AppendJsonString(std::string& out, std::string_view value);

private:
    void Key(std::string_view key) {
        out_ += out_.back() == '{' ? "\"" : ",\"";
        out_.append(key);
        out_ += "\":";
    }

    std::string& out_;
};

}  // namespace corvalle
