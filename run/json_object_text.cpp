#include "json_object_text.h"

#include "codepage.h"

#include <nlohmann/json.hpp>

#include <array>

namespace corvalle {

namespace {

// What JSON makes of each byte: ASCII it writes as it is, what it escapes, and the
// bytes of longer UTF-8 sequences.
enum class ByteClass : unsigned char { Plain, Escaped, Multibyte };

constexpr auto kByteClasses = [] {
    std::array<ByteClass, 256> classes{};
    for (unsigned b = 0; b < 256; ++b)
        classes[b] = b >= 0x80                             ? ByteClass::Multibyte
                     : b < 0x20 || b == '"' || b == '\\' ? ByteClass::Escaped
                                                          : ByteClass::Plain;
    return classes;
}();

// True when the text is valid UTF-8 holding nothing JSON escapes.
bool GoesOutAsItIs(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        switch (kByteClasses[static_cast<unsigned char>(text[at])]) {
            case ByteClass::Plain: ++at; break;
            case ByteClass::Escaped: return false;
            case ByteClass::Multibyte: {
                const std::size_t n = Utf8SequenceLength(text.substr(at));
                if (n == 0) return false;
                at += n;
                break;
            }
        }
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
