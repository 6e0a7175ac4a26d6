// The window's words for what the core reports as kinds: each kind has its own text.
#include "blog_field_text.h"
#include "startup_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace corvalle {
namespace {

// Missing and broken tool information both exit with status 1, and an empty start page exits with
// 255; each problem also has a non-empty StartupProblemText.
TEST(WindowWords, EachStartUpProblemHasItsMessageAndItsExitStatus) {
    const struct {
        StartupProblem problem;
        const char* message;
        int status;
    } cases[] = {
        {StartupProblem::ToolInfoMissing, "ツール情報が見つかりません。終了します。", 1},
        {StartupProblem::ToolInfoBroken, "ツール情報が異常です。終了します。", 1},
        {StartupProblem::StartPageEmpty, "起動情報が不正です。配布元に問い合わせしてください", 255},
    };
    for (const auto& c : cases) {
        // StartupMessage returns a C string, so the text is compared by content rather than by
        // pointer.
        EXPECT_STREQ(StartupMessage(c.problem), c.message);
        EXPECT_EQ(ExitStatusOf(c.problem), c.status);
        EXPECT_FALSE(StartupProblemText(c.problem).empty());
    }
}

// RefusalJapanese and RefusalText give their own text for each field and reason, so all four pairs
// differ. A length refusal states the 1023-byte limit counted in Shift_JIS.
TEST(WindowWords, AFieldRefusalNamesTheFieldAndWhy) {
    const struct {
        AddRefusal refusal;
        const char* japanese;
        const char* english;
    } cases[] = {
        {{BlogField::Url, AddRefusal::Why::TooLong}, "サイトURLが長すぎます（1023バイトまで）。",
         "the site URL is too long: 1023 bytes in Shift_JIS at most"},
        {{BlogField::Title, AddRefusal::Why::TooLong}, "タイトルが長すぎます（1023バイトまで）。",
         "the title is too long: 1023 bytes in Shift_JIS at most"},
        {{BlogField::Url, AddRefusal::Why::NotShiftJis}, "サイトURLにShift_JISで表せない文字が含まれています。",
         "the site URL holds a character that Shift_JIS cannot show"},
        {{BlogField::Title, AddRefusal::Why::NotShiftJis}, "タイトルにShift_JISで表せない文字が含まれています。",
         "the title holds a character that Shift_JIS cannot show"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RefusalJapanese(c.refusal), c.japanese);
        EXPECT_EQ(RefusalText(c.refusal), c.english);
    }
}

}  // namespace
}  // namespace corvalle
