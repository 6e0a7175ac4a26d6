// Text of pages and feeds in the charsets they declare, read as UTF-8.
#include "codepage.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

TEST(CharsetTest, AnyCharsetIconvKnowsComesOutAsUtf8) {
    EXPECT_EQ(ToUtf8("\x93\xFA\x96\x7B", "CP932"), "日本");
    EXPECT_EQ(ToUtf8("\xC6\xFC\xCB\xDC", "EUC-JP-MS"), "日本");
    EXPECT_EQ(ToUtf8("caf\xE9", "ISO-8859-1"), "café");
    EXPECT_EQ(ToUtf8("\x93\xFA\xFF\x96\x7B", "CP932"), "日\xEF\xBF\xBD本") << "an invalid byte is replaced";
    EXPECT_EQ(ToUtf8("\x93", "CP932"), "\xEF\xBF\xBD") << "a cut character too";
    EXPECT_FALSE(ToUtf8("x", "no-such-charset"));
    EXPECT_FALSE(ToUtf8("x", "")) << "never the locale's charset";
}

}  // namespace
}  // namespace corvalle
