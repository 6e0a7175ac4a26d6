/*
 * Checks that EncodeTitle turns a title's bytes into UTF-8 and percent-encodes them with uppercase
 * hex, writing '+' for a space and keeping letters, digits, '_', '.' and '-'. It also checks that
 * UrlEncode encodes raw bytes as they are.
 */
#include "title_encoding.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(EncodeTitle, MatchesTheWorkedExamples) {
    struct Case {
        std::string title, encoded;
    } cases[] = {
        {"", ""},
        {"a b+c", "a+b+c"},
        {"A*B~C/D&E", "A%2AB%7EC%2FD%26E"},
        {"100% ok!", "100%25+ok%21"},
        {"\x93\xFA\x96\x7B", "%E6%97%A5%E6%9C%AC"},
        {"\xB1", "%EF%BD%B1"},
        {"_.-", "_.-"},
        {"\t\x7F", "%09%7F"},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeTitle(c.title), c.encoded) << c.title;
}

TEST(EncodeTitle, EncodesLongKanjiTitlesWhole) {
    const std::string kanji = "\x93\xFA";  // U+65E5, three bytes in UTF-8
    EXPECT_EQ(EncodeTitle(Repeat(kanji, 341)), Repeat("%E6%97%A5", 341));
    // 341 characters of three UTF-8 bytes each become nine-character escapes, so the result is 341
    // × 9 = 3069 characters.
    EXPECT_EQ(EncodeTitle(Repeat(kanji, 341)).size(), 3069u);
    // One more than fits the historical 1023-byte buffer: still encoded whole.
    EXPECT_EQ(EncodeTitle(Repeat(kanji, 342)), Repeat("%E6%97%A5", 342));
    EXPECT_EQ(EncodeTitle(Repeat("a", 1023)), Repeat("a", 1023));
}

TEST(UrlEncode, StopsAtTheFirstZeroByteAndTreatsHighBytesAsOther) {
    // The input ends at the first zero byte, so "cd" never reaches the output.
    EXPECT_EQ(UrlEncode("ab\0cd"), "ab");
    EXPECT_EQ(UrlEncode("\xE9\xFF"), "%E9%FF");
    EXPECT_EQ(UrlEncode(" "), "+");
}

}  // namespace
}  // namespace corvalle
