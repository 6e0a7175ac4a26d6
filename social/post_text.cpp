/*
 * Builds a post from a template. ComposePost collapses each field's blanks, Fill puts in the four
 * placeholders and records where each link lands, and Fits checks the text against the byte bound
 * and the network's counted length. While the text is too long, the summary, title and blog name
 * are cut in that order, each by a binary search that refills the whole template for every count
 * it tries.
 */
#include "post_text.h"

#include "graphemes.h"

#include <array>

namespace corvalle {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // 「…」

enum Field { kTitle, kLink, kBlog, kSummary, kFieldCount };
// Indexed by Field, so kPlaceholders[f] and values[f] pair up only while this order follows the
// enum.
constexpr std::array<std::string_view, kFieldCount> kPlaceholders = {"{title}", "{link}", "{blog}", "{summary}"};
// The words given up first are cut first.
constexpr std::array<Field, 3> kCutOrder = {kSummary, kTitle, kBlog};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Leading and trailing blanks are dropped and each inner run becomes one space: "  a \n b  " gives
// "a b". The space is written before the next non-blank, so none can trail.
std::string Collapsed(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (IsBlank(c)) {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::string TrimmedEnd(std::string text) {
    while (!text.empty() && IsBlank(text.back())) text.pop_back();
    return text;
}

struct Filled {
    std::string text;
    std::vector<ByteRange> links;
};

// Text that matches no placeholder, unknown braces included, is copied byte by byte. A link's
// range is taken in the text as built, before the trim.
Filled Fill(std::string_view templ, const std::array<std::string, kFieldCount>& values) {
    Filled filled;
    for (std::size_t i = 0; i < templ.size();) {
        bool replaced = false;
        for (std::size_t f = 0; f < kFieldCount && !replaced; ++f) {
            if (templ.substr(i, kPlaceholders[f].size()) != kPlaceholders[f]) continue;
            const std::size_t start = filled.text.size();
            filled.text += values[f];
            if (f == kLink && !values[f].empty()) filled.links.push_back({start, filled.text.size()});
            i += kPlaceholders[f].size();
            replaced = true;
        }
        if (!replaced) filled.text += templ[i++];
    }
    // The blanks a missing word leaves at either end go; the link ranges move with them.
    std::size_t lead = 0;
    while (lead < filled.text.size() && IsBlank(filled.text[lead])) ++lead;
    filled.text.erase(0, lead);
    // A collapsed link has no leading blank, so its start is never before lead: "{title} {link}"
    // with no title starts with one space, and the range moves from start 1 to 0.
    for (ByteRange& r : filled.links) r = {r.start - lead, r.end - lead};
    filled.text = TrimmedEnd(std::move(filled.text));
    return filled;
}

// Mastodon leaves maxBytes at its largest, so only the count matters there; Bluesky is bound by
// both.
bool Fits(const Filled& filled, const NetworkLength& length) {
    return filled.text.size() <= length.maxBytes && CountedLength(filled.text, length) <= length.maxCount;
}

// The first `keep` graphemes of `text` and 「…」; nothing when none are kept.
std::string Cut(const std::string& text, const std::vector<std::size_t>& bounds, std::size_t keep) {
    // bounds[keep] is the byte end of the first keep graphemes. The blank before the cut is
    // trimmed so 「…」 follows a word: "a b" kept to 2 graphemes gives "a…".
    if (keep == 0) return {};
    const std::string kept = TrimmedEnd(text.substr(0, bounds[keep]));
    return kept.empty() ? std::string() : kept + std::string(kEllipsis);
}

}  // namespace

NetworkLength MastodonLength(std::size_t maxCharacters, std::size_t charactersPerUrl) {
    return NetworkLength{maxCharacters, charactersPerUrl};
}

NetworkLength BlueskyLength() { return NetworkLength{300, std::nullopt, 3000}; }

std::size_t CountedLength(std::string_view text, const NetworkLength& length) {
    if (!length.urlWeight) return CountGraphemes(text);
    // Every http(s) URL, up to the next blank, counts as the weight, whatever its length.
    std::size_t count = 0, from = 0;
    for (;;) {
        const std::size_t http = text.find("http://", from), https = text.find("https://", from);
        const std::size_t url = std::min(http, https);
        if (url == std::string_view::npos) break;
        std::size_t end = url;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        count += CountGraphemes(text.substr(from, url - from)) + *length.urlWeight;
        from = end;
    }
    return count + CountGraphemes(text.substr(from));
}

std::optional<std::string> UnknownPlaceholder(std::string_view templ) {
    // Each "{" pairs with the first "}" after it. Once no "}" is left, no later "{" can have one,
    // so the scan stops.
    for (std::size_t open = templ.find('{'); open != std::string_view::npos; open = templ.find('{', open + 1)) {
        const std::size_t close = templ.find('}', open);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view name = templ.substr(open, close - open + 1);
        bool known = false;
        for (std::string_view p : kPlaceholders) known = known || name == p;
        // Only a name of letters is taken for a placeholder: "{" in plain words is words.
        const std::string_view inner = name.substr(1, name.size() - 2);
        // "{titel}" is reported. "{Title}" is taken as words, and so is "{a {title}", where the
        // scan then finds the known "{title}".
        const bool word = !inner.empty() && inner.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string_view::npos;
        if (word && !known) return std::string(name);
    }
    return std::nullopt;
}

tl::expected<PostText, PostTextError> ComposePost(std::string_view templ, const PostFields& fields,
                                                  const NetworkLength& length) {
    std::array<std::string, kFieldCount> values = {Collapsed(fields.title), Collapsed(fields.link),
                                                   Collapsed(fields.blog), Collapsed(fields.summary)};
    Filled filled = Fill(templ, values);
    bool cut = false;
    for (Field field : kCutOrder) {
        if (Fits(filled, length)) break;
        // A copy, because every probe below overwrites values[field].
        const std::string whole = values[field];
        if (whole.empty()) continue;
        const std::vector<std::size_t> bounds = GraphemeBoundaries(whole);
        // The most graphemes that fit, found by halving: fewer kept never makes it longer.
        std::size_t low = 0, high = bounds.size() - 2;  // a cut keeps at most all but one
        auto fitsWith = [&](std::size_t keep) {
            values[field] = Cut(whole, bounds, keep);
            return Fits(Fill(templ, values), length);
        };
        // A ten-grapheme summary gives high 9. If keeping 6 fits and 7 does not, mid runs 5, 7, 6,
        // and low ends at 6.
        while (low < high) {
            const std::size_t mid = (low + high + 1) / 2;
            if (fitsWith(mid)) low = mid;
            else high = mid - 1;
        }
        // The last probe may have failed, so the chosen count is set again and the text refilled.
        values[field] = Cut(whole, bounds, low);
        filled = Fill(templ, values);
        cut = true;
    }
    // Here even the link and the template's own text, with each word cut as the search left it,
    // pass a bound.
    if (!Fits(filled, length)) return tl::unexpected(PostTextError::TooLong);
    PostText post;
    post.length = CountedLength(filled.text, length);
    post.text = std::move(filled.text);
    post.links = std::move(filled.links);
    post.cut = cut;
    return post;
}

}  // namespace corvalle
