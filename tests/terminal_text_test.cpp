// What another machine sent reaches a terminal only as text: every control (C0 with TAB,
// CR and LF, DEL, C1) shown as \xNN, bytes that are not UTF-8 as U+FFFD, and everything
// else, Japanese included, as it was.
#include "terminal_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace corvalle {
namespace {

struct Hostile {
    const char* what;
    std::string text;
    std::string shown;
};

const Hostile kHostile[] = {
    {"retitles the terminal", "a\x1b]0;owned\x07z", "a\\x1b]0;owned\\x07z"},
    {"clears the screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
    {"C1 CSI (U+009B) in UTF-8", "x\xc2\x9b" "31mred", "x\\x9b31mred"},
    {"C1 bounds", "\xc2\x80|\xc2\x9f|\xc2\xa0", "\\x80|\\x9f|\xc2\xa0"},
    {"CR overwrites the line", "ok\rfault", "ok\\x0dfault"},
    {"LF makes a line of its own", "one\nok\tforged", "one\\x0aok\\x09forged"},
    {"TAB splits a field", "a\tb", "a\\x09b"},
    {"DEL", "a\x7f" "b", "a\\x7fb"},
    {"NUL and BEL", std::string("a\0b\x07", 4), "a\\x00b\\x07"},
    {"bytes that are not UTF-8", "a\xff\xfe" "b\x80", "a\xef\xbf\xbd\xef\xbf\xbd" "b\xef\xbf\xbd"},
    {"a raw C1 byte is not UTF-8", "\x9b" "2J", "\xef\xbf\xbd" "2J"},
    {"a cut character", "日\xe6\x9c", "日\xef\xbf\xbd\xef\xbf\xbd"},
    {"Japanese kept", "ブログを更新しました。", "ブログを更新しました。"},
    {"plain ASCII kept", "HTTP 200: Thanks for the ping.", "HTTP 200: Thanks for the ping."},
    {"a backslash kept", "C:\\x", "C:\\x"},
};

TEST(TerminalTextTest, EveryControlIsShownAndOnlyControlsChange) {
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.what);
        const std::string shown = ShownSafely(h.text);
        EXPECT_EQ(shown, h.shown);
        for (char ch : shown) {
            const auto c = static_cast<unsigned char>(ch);
            EXPECT_TRUE(c >= 0x20 && c != 0x7f) << "a raw control byte " << int(c);
        }
        EXPECT_EQ(shown.find("\xc2\x80"), std::string::npos);
    }
}

TEST(TerminalTextTest, JsonKeepsTheExactValueWithoutRawControls) {
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.what);
        const std::string json = nlohmann::json{{"detail", h.text}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        const std::string shown = JsonShownSafely(json);
        for (char ch : shown) {
            const auto c = static_cast<unsigned char>(ch);
            EXPECT_TRUE(c >= 0x20 && c != 0x7f) << "a raw control byte " << int(c);
        }
        for (unsigned char second = 0x80; second <= 0x9f; ++second)
            EXPECT_EQ(shown.find(std::string("\xc2") + static_cast<char>(second)), std::string::npos) << "a raw C1 control";
        // The value read back is the value written (with U+FFFD for bytes that were not UTF-8).
        EXPECT_EQ(nlohmann::json::parse(shown)["detail"], nlohmann::json::parse(json)["detail"]);
    }
    EXPECT_EQ(JsonShownSafely("{\"d\":\"\x7f\xc2\x9b日\"}"), "{\"d\":\"\\u007f\\u009b日\"}");
}

}  // namespace
}  // namespace corvalle
