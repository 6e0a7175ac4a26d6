#include "terminal_text.h"

#include "codepage.h"

#include <cstdio>

namespace corvalle {

namespace {

// Calls `control(out, code)` for each C0 control, DEL and C1 control of valid UTF-8
// `text` (a C1 control is the two bytes C2 80-C2 9F), copying everything else.
template <typename Control>
std::string Rewrite(std::string_view text, Control control) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            control(out, c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            control(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += text[i];
        }
    }
    return out;
}

void Append(std::string& out, const char* format, unsigned char code) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, format, code);
    out += escaped;
}

}  // namespace

std::string ShownSafely(std::string_view text) {
    return Rewrite(ValidUtf8(text), [](std::string& out, unsigned char code) { Append(out, "\\x%02x", code); });
}

std::string JsonShownSafely(std::string_view json) {
    return Rewrite(json, [](std::string& out, unsigned char code) {
        // The encoder escaped C0 controls itself; any left are structural whitespace.
        if (code < 0x20)
            out += static_cast<char>(code);
        else
            Append(out, "\\u%04x", code);
    });
}

}  // namespace corvalle
