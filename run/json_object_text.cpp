#include "json_object_text.h"

#include "codepage.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace corvalle {

void JsonObjectText::AppendJsonString(std::string& out, std::string_view value) {
    // Nearly every value is valid UTF-8 with nothing to escape, and goes out as it is;
    // the library escapes the others, so both kinds read alike.
    const bool plain = std::none_of(value.begin(), value.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || c == '"' || c == '\\';
    });
    if (plain && IsValidUtf8(value)) {
        out += '"';
        out.append(value);
        out += '"';
        return;
    }
    out += nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace corvalle
