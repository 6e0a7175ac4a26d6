/*
 * Hand-written parsers for Content-Type and Link header values. Both use Parameters, which
 * consumes `; name=value` pairs from a position it advances and lower-cases names but not values.
 * It stops at the first character that is not ';' and leaves the position there for the caller to
 * check.
 */
#include "http_headers.h"

#include <cctype>

namespace corvalle {

namespace {

// Only space and tab count as blanks here.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

void SkipSpace(std::string_view s, std::size_t& i) {
    while (i < s.size() && IsSpace(s[i])) ++i;
}

// A token or a quoted string (with backslash escapes) at `i`, stopping before any of `stops`.
std::string Value(std::string_view s, std::size_t& i, std::string_view stops) {
    std::string value;
    // A quoted value runs to the next unescaped quote, and a backslash takes the next character
    // literally, so "a\"b" gives a"b. An unclosed quote takes the rest of the text.
    if (i < s.size() && s[i] == '"') {
        for (++i; i < s.size() && s[i] != '"'; ++i) {
            if (s[i] == '\\' && i + 1 < s.size()) ++i;
            value += s[i];
        }
        if (i < s.size()) ++i;  // the closing quote
        return value;
    }
    while (i < s.size() && stops.find(s[i]) == std::string_view::npos && !IsSpace(s[i])) value += s[i++];
    return value;
}

// Reads `; name=value` parameters from `i` until `end` (a character of `ends`) or the
// end of the text, calling `take(name, value)` for each.
template <typename Take>
void Parameters(std::string_view s, std::size_t& i, std::string_view ends, Take take) {
    for (;;) {
        SkipSpace(s, i);
        if (i >= s.size() || s[i] != ';') return;
        ++i;
        SkipSpace(s, i);
        std::string name;
        // A name without '=' gets an empty value: "; foo; charset=x" yields foo="" and then
        // charset="x".
        while (i < s.size() && s[i] != '=' && s[i] != ';' && ends.find(s[i]) == std::string_view::npos &&
               !IsSpace(s[i]))
            name += s[i++];
        SkipSpace(s, i);
        std::string value;
        if (i < s.size() && s[i] == '=') {
            ++i;
            SkipSpace(s, i);
            // In a Link header a ',' also ends the value.
            value = Value(s, i, std::string(";") + std::string(ends));
        }
        take(Lower(name), value);
    }
}

}  // namespace

std::string MediaType(std::string_view contentType) {
    return Lower(Trim(contentType.substr(0, contentType.find(';'))));
}

std::string MediaTypeParameter(std::string_view contentType, std::string_view name) {
    // Parsing stops at anything but ';' after a value, so in "text/html; a=b c; charset=x" the
    // charset is never reached.
    std::size_t i = contentType.find(';');
    if (i == std::string_view::npos) return {};
    std::string found;
    bool seen = false;
    const std::string wanted = Lower(name);
    Parameters(contentType, i, "", [&](const std::string& n, const std::string& value) {
        if (!seen && n == wanted) {
            found = value;
            seen = true;
        }
    });
    // The trim applies to quoted values too: " UTF-8 " gives UTF-8.
    return std::string(Trim(found));
}

std::vector<HeaderLink> ParseLinkHeader(std::string_view value) {
    std::vector<HeaderLink> links;
    std::size_t i = 0;
    // Moves i to the next comma outside double quotes, or to the end; the outer loop then skips
    // the comma.
    auto skipToNextLink = [&] {
        bool quoted = false;
        for (; i < value.size() && (quoted || value[i] != ','); ++i)
            if (value[i] == '"') quoted = !quoted;
    };
    while (i < value.size()) {
        while (i < value.size() && (IsSpace(value[i]) || value[i] == ',')) ++i;
        if (i >= value.size()) break;
        // A link must start with '<' and have a later '>'; otherwise it is skipped.
        const std::size_t close = value[i] == '<' ? value.find('>', i) : std::string_view::npos;
        if (close == std::string_view::npos) {
            skipToNextLink();
            continue;
        }
        HeaderLink link;
        link.target = std::string(Trim(value.substr(i + 1, close - i - 1)));
        i = close + 1;
        bool relSeen = false;
        Parameters(value, i, ",", [&](const std::string& name, const std::string& v) {
            if (name != "rel" || relSeen) return;  // RFC 8288: only the first rel counts
            relSeen = true;
            std::size_t j = 0;
            const std::string rels = Lower(v);
            // rel="Hub Self" gives the relation types hub and self.
            while (j < rels.size()) {
                while (j < rels.size() && std::isspace(static_cast<unsigned char>(rels[j]))) ++j;
                std::size_t start = j;
                while (j < rels.size() && !std::isspace(static_cast<unsigned char>(rels[j]))) ++j;
                if (j > start) link.rels.push_back(rels.substr(start, j - start));
            }
        });
        SkipSpace(value, i);
        // Only a comma or the end may follow the parameters. Otherwise the link is dropped whole,
        // rels and all.
        if (i < value.size() && value[i] != ',') {
            skipToNextLink();  // something after the parameters that is not a link: malformed
            continue;
        }
        links.push_back(std::move(link));
    }
    return links;
}

}  // namespace corvalle
