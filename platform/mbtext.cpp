#include "mbtext.h"

namespace corvalle {

namespace {

// Width of the character starting at `pos`: 2 for a lead byte with a byte after it.
std::size_t CharWidth(std::string_view text, std::size_t pos) {
    return IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

}  // namespace

namespace {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first position at or after `from`, where a character starts, at which every byte
// of the text, passed through `fold`, equals the marker's byte. The marker is made of
// whole characters, so a byte-wise match that starts on a character is a match of
// characters.
template <typename Fold>
std::size_t FindFolded(std::string_view text, std::string_view marker, std::size_t from, Fold fold) {
    if (marker.empty()) return from <= text.size() ? from : std::string_view::npos;
    const char first = marker.front();
    const std::size_t size = text.size();
    for (std::size_t pos = from; pos < size;) {
        const char c = text[pos];
        if (fold(c) == first && pos + marker.size() <= size) {
            std::size_t i = 1;
            while (i < marker.size() && fold(text[pos + i]) == marker[i]) ++i;
            if (i == marker.size()) return pos;
        }
        pos += IsLeadByte(static_cast<unsigned char>(c)) && pos + 1 < size ? 2u : 1u;
    }
    return std::string_view::npos;
}

}  // namespace

std::size_t MbFind(std::string_view text, std::string_view marker, std::size_t from) {
    return FindFolded(text, marker, from, [](char c) { return c; });
}

std::size_t MbFindLowered(std::string_view text, std::string_view marker, std::size_t from) {
    return FindFolded(text, marker, from, AsciiLower);
}

std::size_t MbReplace(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return 0;
    std::string out;
    std::size_t count = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = MbFind(text, from, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
        ++count;
    }
    if (count == 0) return 0;
    out.append(text, pos, std::string::npos);
    text = std::move(out);
    return count;
}

void MbMakeLower(std::string& text) {
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t width = CharWidth(text, pos);
        if (width == 1) text[pos] = AsciiLower(text[pos]);
        pos += width;
    }
}

int MbCompare(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        std::size_t wa = CharWidth(a, i), wb = CharWidth(b, j);
        unsigned va = static_cast<unsigned char>(a[i]);
        unsigned vb = static_cast<unsigned char>(b[j]);
        if (wa == 2) va = va << 8 | static_cast<unsigned char>(a[i + 1]);
        if (wb == 2) vb = vb << 8 | static_cast<unsigned char>(b[j + 1]);
        if (va != vb) return va < vb ? -1 : 1;
        i += wa;
        j += wb;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace corvalle
