/*
 * Splits UTF-8 text into grapheme clusters with ICU's root-locale character break iterator, and
 * counts them as the number of boundaries less one.
 */
#include "graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace corvalle {

namespace {
struct UTextClose {
    void operator()(UText* text) const { utext_close(text); }
};
}  // namespace

std::vector<std::size_t> GraphemeBoundaries(std::string_view utf8) {
    std::vector<std::size_t> bounds{0};
    // Empty text gives just {0}, so CountGraphemes returns 0.
    if (utf8.empty()) return bounds;
    UErrorCode status = U_ZERO_ERROR;
    // A new iterator per call: they are not safe to share between threads, and cheap to make.
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::unique_ptr<UText, UTextClose> text(
        utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status));
    if (U_FAILURE(status) || !iterator || !text) {
        // If ICU cannot be set up, every byte becomes its own grapheme: "abc" gives {0, 1, 2, 3}.
        for (std::size_t i = 1; i <= utf8.size(); ++i) bounds.push_back(i);
        return bounds;
    }
    iterator->setText(text.get(), status);
    // Each next() gives the following boundary. For "e" with a two-byte combining acute, then "x",
    // this yields 3 and 4, so the bounds are {0, 3, 4}.
    for (int32_t at = iterator->next(); at != icu::BreakIterator::DONE; at = iterator->next())
        bounds.push_back(static_cast<std::size_t>(at));
    // Guarantees that the last offset is the text's length even if the iterator stopped short.
    if (bounds.back() != utf8.size()) bounds.push_back(utf8.size());
    return bounds;
}

std::size_t CountGraphemes(std::string_view utf8) { return GraphemeBoundaries(utf8).size() - 1; }

}  // namespace corvalle
