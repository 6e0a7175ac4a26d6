#include "message_text.h"

#include <wx/string.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace corvalle {

namespace {

int Columns(wchar_t c) {
    const auto cp = static_cast<unsigned long>(c);
    if (cp >= 0xFF61 && cp <= 0xFF9F) return 1;  // half-width katakana
    if (cp >= 0x2E80 || (cp >= 0x2010 && cp <= 0x2027) || (cp >= 0x2190 && cp <= 0x27BF)) return 2;
    return 1;
}

// Marks that may not begin a line: closing brackets, stops, small kana, the long vowel.
bool NoLineStart(wchar_t c) {
    static const std::wstring marks = L"、。，．・：；？！ー）」』】〕〉》ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々…‥,.:;!?)]}";
    return marks.find(c) != std::wstring::npos;
}
// Marks that may not end a line: opening brackets.
bool NoLineEnd(wchar_t c) {
    static const std::wstring marks = L"（「『【〔〈《([{";
    return marks.find(c) != std::wstring::npos;
}
bool Punctuation(wchar_t c) { return NoLineStart(c) || NoLineEnd(c) || c == L' ' || c == L'　'; }
// How well a break between `before` and `after` reads, in columns a line may stray from
// the balanced width for it: best after a sentence, then at a comma or a bracket.
int BreakBonus(wchar_t before, wchar_t after) {
    if (before == L'。' || before == L'？' || before == L'！') return 12;
    if (before == L'、' || before == L'）' || before == L'」' || before == L'：' || after == L'（' || after == L'「')
        return 10;
    if (before == L' ' || after == L' ') return 4;
    return 0;
}
bool AsciiWordChar(wchar_t c) { return c > L' ' && c < 0x7F; }

struct Unit {  // what a line is made of: a wide character, a blank, or an ASCII word
    std::wstring text;
    int columns = 0;
};

std::vector<Unit> Units(const std::wstring& paragraph) {
    std::vector<Unit> units;
    for (std::size_t i = 0; i < paragraph.size();) {
        std::size_t end = i + 1;
        if (AsciiWordChar(paragraph[i]))
            while (end < paragraph.size() && AsciiWordChar(paragraph[end])) ++end;
        Unit unit{paragraph.substr(i, end - i), 0};
        for (wchar_t c : unit.text) unit.columns += Columns(c);
        units.push_back(std::move(unit));
        i = end;
    }
    return units;
}

// ASCII words wider than a line are cut into pieces that fit.
std::vector<Unit> FitWords(std::vector<Unit> units, int columns) {
    std::vector<Unit> out;
    for (Unit& u : units) {
        if (u.columns <= columns) {
            out.push_back(std::move(u));
            continue;
        }
        for (std::size_t at = 0; at < u.text.size(); at += static_cast<std::size_t>(columns))
            out.push_back({u.text.substr(at, static_cast<std::size_t>(columns)),
                           static_cast<int>(std::min(u.text.size() - at, static_cast<std::size_t>(columns)))});
    }
    return out;
}

bool Blank(const Unit& u) { return u.text == L" " || u.text == L"　"; }
wchar_t First(const Unit& u) { return u.text.front(); }
wchar_t Last(const Unit& u) { return u.text.back(); }

int Width(const std::vector<Unit>& units, std::size_t from, std::size_t to) {
    int w = 0;
    for (std::size_t i = from; i < to; ++i) w += units[i].columns;
    return w;
}

// A line of units [from, to) reads alone: more than one character, not punctuation only.
bool StandsAlone(const std::vector<Unit>& units, std::size_t from, std::size_t to) {
    std::size_t characters = 0;
    bool word = false;
    for (std::size_t i = from; i < to; ++i) {
        characters += units[i].text.size();
        for (wchar_t c : units[i].text) word = word || !Punctuation(c);
    }
    return characters >= 2 && word;
}

// Where the lines of a paragraph end: balanced widths, breaks where Japanese allows them.
std::vector<std::size_t> LineEnds(const std::vector<Unit>& units, int columns) {
    std::vector<std::size_t> ends;
    std::size_t from = 0;
    while (from < units.size()) {
        while (from < units.size() && Blank(units[from])) ++from;
        const int rest = Width(units, from, units.size());
        if (rest <= columns) break;
        const int lines = (rest + columns - 1) / columns;
        const int target = (rest + lines - 1) / lines;
        std::size_t best = 0;
        int bestCost = 0, bestBonus = 0;
        int width = 0;
        for (std::size_t to = from + 1; to < units.size(); ++to) {
            width += units[to - 1].columns;
            if (width > columns) break;
            if (NoLineStart(First(units[to])) || NoLineEnd(Last(units[to - 1]))) continue;
            if (!StandsAlone(units, from, to)) continue;
            const int bonus = BreakBonus(Last(units[to - 1]), First(units[to]));
            const int cost = std::abs(width - target) - bonus;
            // Of two as good, the one that reads better.
            if (best == 0 || cost < bestCost || (cost == bestCost && bonus > bestBonus)) {
                best = to;
                bestCost = cost;
                bestBonus = bonus;
            }
        }
        if (best == 0) {  // no break the rules allow: the widest that fits
            width = 0;
            best = from;
            while (best < units.size() && width + units[best].columns <= columns) width += units[best++].columns;
            best = std::max(best, from + 1);
        }
        ends.push_back(best);
        from = best;
    }
    // The last line never stands as one lone character or punctuation alone: it takes
    // what it needs from the line before.
    if (!ends.empty()) {
        std::size_t& cut = ends.back();
        const std::size_t lineStart = ends.size() > 1 ? ends[ends.size() - 2] : 0;
        while (cut > lineStart + 1 && !StandsAlone(units, cut, units.size())) --cut;
        while (cut > lineStart + 1 && (NoLineStart(First(units[cut])) || NoLineEnd(Last(units[cut - 1])))) --cut;
    }
    return ends;
}

std::wstring WrapParagraph(const std::wstring& paragraph, int columns) {
    const std::vector<Unit> units = FitWords(Units(paragraph), columns);
    if (Width(units, 0, units.size()) <= columns) return paragraph;
    std::wstring out;
    std::size_t from = 0;
    auto line = [&](std::size_t to) {
        std::size_t a = from, b = to;
        while (a < b && Blank(units[a])) ++a;
        while (b > a && Blank(units[b - 1])) --b;
        if (!out.empty()) out += L'\n';
        for (std::size_t i = a; i < b; ++i) out += units[i].text;
        from = to;
    };
    for (std::size_t end : LineEnds(units, columns)) line(end);
    line(units.size());
    return out;
}

}  // namespace

int TextColumns(std::string_view utf8) {
    int n = 0;
    const std::wstring text = wxString::FromUTF8(utf8.data(), utf8.size()).ToStdWstring();
    for (wchar_t c : text) n += Columns(c);
    return n;
}

std::string WrapMessageText(std::string_view utf8, int columns) {
    const std::wstring text = wxString::FromUTF8(utf8.data(), utf8.size()).ToStdWstring();
    std::wstring out;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find(L'\n', at);
        out += WrapParagraph(text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at), columns);
        if (end == std::wstring::npos) break;
        out += L'\n';
        at = end + 1;
    }
    return std::string(wxString(out).utf8_str());
}

}  // namespace corvalle
