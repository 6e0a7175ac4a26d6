/*
 * Maps charset labels to iconv names and decodes labelled bytes. Lower trims and lower-cases every
 * label before any comparison, so " Shift_JIS " and "shift_jis" match alike.
 */
#include "charset_label.h"

#include "codepage.h"

#include <cctype>

namespace corvalle {

namespace {

// The label trimmed and in lower case.
std::string Lower(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    std::string out;
    for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool IsUtf8Label(std::string_view label) {
    const std::string l = Lower(label);
    return l == "utf-8" || l == "utf8" || l == "unicode-1-1-utf-8";
}

std::string IconvCharset(std::string_view label) {
    const std::string l = Lower(label);
    // A label of only spaces trims to empty and gets no charset.
    if (l.empty()) return {};
    // Any character outside letters, digits and "-_.:" ends the lookup; "utf 8", with its inner
    // space, gives empty.
    for (char c : l)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' && c != ':') return {};
    if (IsUtf8Label(l)) return "UTF-8";
    for (const char* sjis : {"shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "csshiftjis", "windows-31j",
                             "cp932", "ms932", "x-ms-cp932"})
        if (l == sjis) return "CP932";
    for (const char* eucjp : {"euc-jp", "x-euc-jp", "eucjp", "cseucpkdfmtjapanese"})
        if (l == eucjp) return "EUC-JP-MS";
    for (const char* latin1 : {"iso-8859-1", "iso8859-1", "latin1", "l1", "us-ascii", "ascii", "windows-1252", "cp1252"})
        if (l == latin1) return "CP1252";
    // A well-formed label that matches no list comes back normalised, e.g. " KOI8-R " as "koi8-r",
    // for the converter to accept or refuse.
    return l;
}

std::optional<std::string> DecodeLabelled(std::string_view bytes, std::string_view label) {
    const std::string charset = IconvCharset(label);
    if (charset.empty()) return std::nullopt;
    // UTF-8 is checked by ValidUtf8 rather than converted; every other name goes to ToUtf8.
    if (charset == "UTF-8") return ValidUtf8(bytes);
    return ToUtf8(bytes, charset);
}

}  // namespace corvalle
