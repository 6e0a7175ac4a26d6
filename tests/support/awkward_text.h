// Texts that a JSON writer must escape or repair: every control byte, the quote, the
// backslash, DEL, and bytes that are not UTF-8. Each is set between "a" and "z", so a
// test can see that what surrounds it survives.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace corvalle::test {

struct AwkwardText {
    std::string name;
    std::string text;
    bool validUtf8;
};

inline std::vector<AwkwardText> AwkwardTexts() {
    std::vector<AwkwardText> texts;
    for (int b = 0; b < 0x20; ++b) {
        char name[32];
        std::snprintf(name, sizeof name, "control byte 0x%02X", b);
        texts.push_back({name, "a" + std::string(1, static_cast<char>(b)) + "z", true});
    }
    texts.push_back({"quote", "a\"z", true});
    texts.push_back({"backslash", "a\\z", true});
    texts.push_back({"backslash before u", "a\\u0041z", true});
    texts.push_back({"DEL", "a\x7Fz", true});
    texts.push_back({"Japanese and an emoji", "a日本😀z", true});
    texts.push_back({"stray continuation byte", "a\x80z", false});
    texts.push_back({"sequence cut short", "a\xE6\x97z", false});
    texts.push_back({"sequence cut short at the end", "a\xE6\x97", false});
    texts.push_back({"overlong slash", "a\xC0\xAFz", false});
    texts.push_back({"overlong three-byte", "a\xE0\x80\xAFz", false});
    texts.push_back({"lone surrogate", "a\xED\xA0\x80z", false});
    for (int b = 0xF5; b <= 0xFF; ++b) {
        char name[32];
        std::snprintf(name, sizeof name, "byte 0x%02X", b);
        texts.push_back({name, "a" + std::string(1, static_cast<char>(b)) + "z", false});
    }
    return texts;
}

// A raw byte below 0x20 in `line`, or -1.
inline int RawControlByte(std::string_view line) {
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20) return static_cast<unsigned char>(c);
    return -1;
}

// What a strict JSON reader made of `line`: its value, or a discarded value when the
// line is not JSON (with the reason in `why`).
inline nlohmann::json StrictParse(const std::string& line, std::string& why) {
    try {
        return nlohmann::json::parse(line);
    } catch (const nlohmann::json::parse_error& e) {
        why = e.what();
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

// Checks that `stored` is what a log keeps of `written`: the same text where it was
// UTF-8, else the text with U+FFFD where its bad bytes were, "a" before and "z" after.
inline ::testing::AssertionResult KeptAsText(const AwkwardText& written, const std::string& stored) {
    if (written.validUtf8) {
        if (stored == written.text) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "changed into " << ::testing::PrintToString(stored);
    }
    const bool endsWithZ = written.text.back() == 'z';
    if (stored.starts_with("a") && stored.find("\xEF\xBF\xBD") != std::string::npos &&
        (!endsWithZ || stored.ends_with("z")))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "bad bytes not replaced by U+FFFD in place: "
                                         << ::testing::PrintToString(stored);
}

}  // namespace corvalle::test
