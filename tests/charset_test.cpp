// Text of pages and feeds in the charsets they declare, read as UTF-8.
#include "charset_label.h"
#include "codepage.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

// ToUtf8 gives a value that tests false when the charset name is unknown or empty. Otherwise it
// returns the converted text.
TEST(CharsetTest, AnyCharsetIconvKnowsComesOutAsUtf8) {
    EXPECT_EQ(ToUtf8("\x93\xFA\x96\x7B", "CP932"), "日本");
    EXPECT_EQ(ToUtf8("\xC6\xFC\xCB\xDC", "EUC-JP-MS"), "日本");
    EXPECT_EQ(ToUtf8("caf\xE9", "ISO-8859-1"), "café");
    // An invalid byte in the middle is replaced, and the characters on both sides still come
    // through.
    EXPECT_EQ(ToUtf8("\x93\xFA\xFF\x96\x7B", "CP932"), "日\xEF\xBF\xBD本") << "an invalid byte is replaced";
    EXPECT_EQ(ToUtf8("\x93", "CP932"), "\xEF\xBF\xBD") << "a cut character too";
    EXPECT_FALSE(ToUtf8("x", "no-such-charset"));
    EXPECT_FALSE(ToUtf8("x", "")) << "never the locale's charset";
}

// IconvCharset turns a declared label into the name passed to iconv. It trims surrounding blanks
// and ignores case. Latin-1 and ASCII labels map to CP1252. A label with a "//" suffix, an inner
// blank, or no text gives an empty name.
TEST(CharsetTest, LabelsAsPagesAndFeedsWriteThem) {
    struct Case {
        const char* label;
        const char* charset;
    } cases[] = {
        {"Shift_JIS", "CP932"},     {"x-sjis", "CP932"},       {" windows-31j ", "CP932"}, {"EUC-JP", "EUC-JP-MS"},
        {"x-euc-jp", "EUC-JP-MS"},  {"UTF-8", "UTF-8"},        {"utf8", "UTF-8"},          {"ISO-8859-1", "CP1252"},
        {"us-ascii", "CP1252"},     {"ISO-2022-JP", "iso-2022-jp"}, {"", ""},             {"utf-8//TRANSLIT", ""},
        {"x y", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(IconvCharset(c.label), c.charset) << c.label;
    // DecodeLabelled maps the label and then converts. A label that does not map, as in the last
    // check, gives a false value.
    EXPECT_EQ(DecodeLabelled("\x93\xFA\x96\x7B\x87\x40", "shift_jis"), "日本①") << "with the NEC row";
    EXPECT_EQ(DecodeLabelled("\xC6\xFC\xCB\xDC\xAD\xA1", "euc-jp"), "日本①");
    EXPECT_EQ(DecodeLabelled("\x1B$BF|K\\\x1B(B", "ISO-2022-JP"), "日本");
    EXPECT_EQ(DecodeLabelled("\x80", "iso-8859-1"), "€") << "Latin-1 as browsers read it";
    // Bad UTF-8 is not passed through; the bad byte is replaced just as in the other charsets.
    EXPECT_EQ(DecodeLabelled("ok\xFF", "UTF-8"), "ok\xEF\xBF\xBD");
    EXPECT_FALSE(DecodeLabelled("x", "klingon"));
}

}  // namespace
}  // namespace corvalle
