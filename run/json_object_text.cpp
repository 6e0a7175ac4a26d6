#include "json_object_text.h"

#include "codepage.h"

#include <nlohmann/json.hpp>


namespace corvalle {

namespace {

// True when the text is valid UTF-8 holding nothing JSON escapes.
bool GoesOutAsItIs(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto b = static_cast<unsigned char>(text[at]);
        if (b < 0x80) {
            if (b < 0x20 || b == '"' || b == '\\') return false;
            ++at;
            continue;
        }
        const std::size_t n = Utf8SequenceLength(text.substr(at));
        if (n == 0) return false;
        at += n;
    }
    return true;
}

}  // namespace

void JsonObjectText::AppendJsonString(std::string& out, std::string_view value) {
    // Nearly every value is valid UTF-8 with nothing to escape, and goes out as it is;
    // the library escapes the others, so both kinds read alike.
    if (GoesOutAsItIs(value)) {
        out += '"';
        out.append(value);
        out += '"';
        return;
    }
    out += nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace corvalle
