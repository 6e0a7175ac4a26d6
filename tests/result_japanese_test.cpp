// The window shows every line in Japanese, rendered from its kind: each failure code and
// each ok note has its Japanese, what another machine said is left in its own words, and
// the log keeps the English that scripts read.
#include "result_japanese.h"
#include "run_report.h"
#include "support/every_failure.h"

#include <gtest/gtest.h>

#include <regex>

namespace corvalle {
namespace {

const PingSubject kSubject{"http://target.example/", "http://blog.example/", "Blog"};

// A run of three English words is ours, untranslated (the words of the test's "servers"
// are Japanese, so every such run would be the program's own).
bool HoldsEnglishWords(const std::string& text) {
    static const std::regex english(R"([A-Za-z]{2,} [a-z]{2,} [a-z]{2,})");
    return std::regex_search(text, english);
}

TEST(ResultJapanese, EveryKindHasItsJapaneseBesideItsEnglish) {
    for (const PingResult& line : test::EveryKindOfLine(kSubject)) {
        const std::string japanese = JapaneseDetail(line);
        SCOPED_TRACE(line.detail);
        EXPECT_FALSE(line.detail.empty()) << "an English detail for the log";
        EXPECT_FALSE(japanese.empty()) << "no Japanese for this kind";
        EXPECT_NE(japanese, line.detail);
        EXPECT_FALSE(HoldsEnglishWords(japanese)) << japanese;
        if (line.failure) {
            EXPECT_EQ(JapaneseFailure(*line.failure, line.kind).empty(), false) << CodeName(line.failure->code);
            if (!line.failure->said.empty()) {
                EXPECT_NE(japanese.find(line.failure->said), std::string::npos) << "the server's words, as they were";
            }
        }
    }
}

TEST(ResultJapanese, CommonFailuresSayWhatToDo) {
    auto failure = [](FailureCode code, long status = 0) {
        Failure f;
        f.code = code;
        f.httpStatus = status;
        f.reason = "Failed to connect to target.example port 80 after 0 ms: Couldn't connect to server";
        return f;
    };
    const struct {
        Failure failure;
        const char* says;
    } cases[] = {
        {failure(FailureCode::Refused), "サーバーが止まっているか、URLが違います"},
        {failure(FailureCode::Timeout), "サーバーが止まっているか、URLが違います"},
        {failure(FailureCode::NameNotFound), "URLのつづりを確かめてください"},
        {failure(FailureCode::HttpStatus, 503), "後でもう一度送ってください"},
        {failure(FailureCode::HttpStatus, 404), "URLが違うか"},
        {failure(FailureCode::NotXmlRpc, 200), "Ping を受け付ける URL か確かめてください"},
    };
    for (const auto& c : cases) {
        const std::string japanese = JapaneseFailure(c.failure, TargetKind::Ping);
        EXPECT_NE(japanese.find(c.says), std::string::npos) << CodeName(c.failure.code) << ": " << japanese;
        EXPECT_EQ(japanese.find("Couldn't connect"), std::string::npos) << "libcurl's English is not shown: " << japanese;
    }
}

TEST(ResultJapanese, AFallbackToTheClassicPingIsToldAndTheServersWordsStay) {
    PingResult line = OkLine(TargetKind::Ping, kSubject, 200, OkFacts{OkNote::Said, "Thanks for the ping.", 0, 0, {}});
    EXPECT_EQ(JapaneseDetail(line), "Thanks for the ping.") << "a server's own words are left as they were";
    line.fallbackFrom = Failure{};
    line.fallbackFrom->code = FailureCode::XmlRpcFault;
    line.detail = DetailText(line);
    EXPECT_EQ(line.detail, "Thanks for the ping. (after extendedPing: XML-RPC fault)");
    EXPECT_EQ(JapaneseDetail(line), "このサーバーは extendedPing を知りません（通常の Ping を送りました）: Thanks for the ping.");
}

TEST(ResultJapanese, TheResultsTableShowsItButTheLogKeepsTheWordsScriptsRead) {
    RunLogEntry fresh, older;
    fresh.time = older.time = "2026-12-13T00:00:00Z";
    fresh.result = OkLine(TargetKind::IndexNow, kSubject, 200, OkFacts{OkNote::Submitted, {}, 2, 0, {}});
    // A line of a log written before lines had kinds: shown as it was, nothing guessed.
    const std::optional<RunLogEntry> parsed = ParseRunLogLine(
        R"({"time":"2026-12-13T00:00:01Z","run":"r","via":"cli","kind":"feed","status":"fault","server":"s","site":"b",)"
        R"("title":"t","http_status":404,"detail":"HTTP 404"})");
    ASSERT_TRUE(parsed);
    older = *parsed;
    const RunReport report = MakeRunReport({fresh, older});
    ASSERT_EQ(report.rows.size(), 2u);
    EXPECT_EQ(report.rows[0].detail, "URL 2 件を送りました");
    EXPECT_EQ(report.rows[1].detail, "HTTP 404");
    EXPECT_NE(ReportText(report).find("URL 2 件を送りました"), std::string::npos);
    EXPECT_EQ(fresh.result.detail, "2 URLs submitted");
    EXPECT_EQ(ParseRunLogLine(RunLogLine(fresh))->result.detail, "2 URLs submitted") << "the log keeps the English";
}

}  // namespace
}  // namespace corvalle
