#include "codepage.h"
#include "mbtext.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

TEST(Codepage, ConvertsBothWays) {
    struct Case {
        std::string cp932, utf8;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\x93\xFA\x96\x7B", "日本"},
        {"\xB1", "ｱ"},               // half-width katakana, one byte
        {"\\~", "\\~"},              // ASCII stays ASCII: no yen sign, no overline
        {"\x81\x60", "～"},         // the Windows mapping of the wave dash
        {"\x87\x40", "①"},          // NEC special characters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.utf8;
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
    }
}

TEST(Codepage, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(Cp932ToUtf8("a\x80z"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(Cp932ToUtf8("a\x81"), "a\xEF\xBF\xBD");      // lead byte cut off at the end
    EXPECT_EQ(Cp932ToUtf8("\xFF\xFF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Codepage, RefusesWhatCp932CannotHold) {
    EXPECT_FALSE(Utf8ToCp932("😀"));
    EXPECT_FALSE(Utf8ToCp932("é"));
    EXPECT_FALSE(Utf8ToCp932("\xC3"));  // not UTF-8
}

TEST(MbText, FindsMarkersOnlyWhereCharactersBegin) {
    // 0x83 0x5C is one character whose trail byte is a backslash; 0x95 0x5C likewise.
    const std::string text = "\x83\x5C" "a\\b";
    EXPECT_EQ(MbFind(text, "\\"), 3u);
    EXPECT_EQ(MbFind("\x95\x5C", "\\"), std::string::npos);
    EXPECT_EQ(MbFind("x<a", "<a"), 1u);
    EXPECT_EQ(MbFind("abcabc", "bc", 2), 4u);
    EXPECT_EQ(MbFind("abc", "abcd"), std::string::npos);
    // A marker whose first byte is a trail byte ("@" = 0x40) inside "\x81\x40".
    EXPECT_EQ(MbFind("\x81\x40@", "@"), 2u);
}

TEST(MbText, FindsLowerCaseMarkersInTextThatIsNotLowerCased) {
    EXPECT_EQ(MbFindLowered("x<ItEm>", "<item"), 1u);
    EXPECT_EQ(MbFindLowered("<LINK>a</LINK>", "</link>", 1), 7u);
    // The trail byte 0x41 ("A") of 0x83 0x41 is no letter of its own.
    EXPECT_EQ(MbFindLowered("\x83\x41" "a", "a"), 2u);
    EXPECT_EQ(MbFindLowered("\x83\x41", "a"), std::string::npos);
    EXPECT_EQ(MbFindLowered("<ite", "<item"), std::string::npos);
}

TEST(MbText, ReplacesEveryWholeCharacterOccurrence) {
    std::string text = "&start=0&x=&start=0";
    EXPECT_EQ(MbReplace(text, "&start=0", "&start=10"), 2u);
    EXPECT_EQ(text, "&start=10&x=&start=10");
    std::string sjis = "\x83\x5C\\";
    EXPECT_EQ(MbReplace(sjis, "\\", "/"), 1u);
    EXPECT_EQ(sjis, "\x83\x5C/");
}

TEST(MbText, LowerCasesOnlySingleByteLetters) {
    // 0x82 0x60 is full-width A; its trail byte 0x60 must not change, nor 0x83 0x41.
    std::string text = "ABC\x82\x60\x83\x41Z";
    MbMakeLower(text);
    EXPECT_EQ(text, "abc\x82\x60\x83\x41z");
}

TEST(MbText, ComparesAsMultiByteCharacters) {
    struct Case {
        std::string a, b;
        int sign;
    } cases[] = {
        {"", "", 0},
        {"", "a", -1},
        {"2008-01-02", "2008-01-01", 1},
        {"abc", "abcd", -1},
        {"\x82\xA0", "z", 1},         // a double-byte character sorts by its two-byte value
        {"\x82\xA0", "\x82\xA1", -1},
    };
    for (const Case& c : cases) {
        int r = MbCompare(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

}  // namespace
}  // namespace corvalle
