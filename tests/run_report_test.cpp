// 「送信結果」's report of the latest run: the blogs a window run sent nothing for join
// that run's exchanges in time order, and never a run they do not belong to.
#include "run_report.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

ReportRow Row(const std::string& time, const std::string& title, const std::string& result) {
    // Only time, title and result vary; every other field is fixed filler.
    return ReportRow{time, title, "-", "-", result, "", false, {}};
}

RunReport Logged(const std::string& run, const std::string& via, std::vector<ReportRow> rows) {
    RunReport report;
    report.run = run;
    report.via = via;
    report.rows = std::move(rows);
    // ok is set to the row count, as if every logged row had succeeded.
    report.ok = static_cast<int>(report.rows.size());
    return report;
}

std::vector<std::string> Titles(const RunReport& report) {
    std::vector<std::string> titles;
    for (const ReportRow& row : report.rows) titles.push_back(row.title);
    return titles;
}

TEST(SkippedRows, JoinTheirOwnRunOnly) {
    // The window run w1 sent nothing for blog B; its skipped row is timed between A and C.
    const SkippedRows skipped{"w1", "2026-12-13 10:00:00", {Row("2026-12-13 10:00:01", "B", "新着なし")}};
    const struct {
        const char* what;
        RunReport logged;
        std::vector<std::string> titles;
        std::string run;
        int skipped;
    } cases[] = {
        {"the window's run, merged by time",
         Logged("w1", "window", {Row("2026-12-13 10:00:00", "A", "成功"), Row("2026-12-13 10:00:02", "C", "成功")}),
         {"A", "B", "C"}, "w1", 1},
        {"the window's run logged nothing; an older run is in the log",
         Logged("c0", "cli", {Row("2026-12-13 09:00:00", "Z", "成功")}), {"B"}, "w1", 1},
        {"nothing in the log at all", RunReport{}, {"B"}, "w1", 1},
        {"a later run from the command line is the latest",
         Logged("c2", "cli", {Row("2026-12-13 10:05:00", "Y", "成功")}), {"Y"}, "c2", 0},
    };
    for (const auto& c : cases) {
        const RunReport report = WithSkipped(c.logged, skipped);
        EXPECT_EQ(Titles(report), c.titles) << c.what;
        EXPECT_EQ(report.run, c.run) << c.what;
        EXPECT_EQ(report.skipped, c.skipped) << c.what;
    }
}

TEST(SkippedRows, AreCountedInTheSummary) {
    RunReport report = WithSkipped(Logged("w1", "window", {Row("2026-12-13 10:00:00", "A", "成功")}),
                                   SkippedRows{"w1", "2026-12-13 10:00:00", {Row("2026-12-13 10:00:01", "B", "新着なし")}});
    // The no-send part of the summary appears only when something was skipped; the second summary,
    // with none, ends at the error count.
    EXPECT_EQ(ReportSummary(report), "成功 1 件・失敗 0 件・エラー 0 件・送信なし 1 件");
    EXPECT_EQ(ReportSummary(Logged("c", "cli", {})), "成功 0 件・失敗 0 件・エラー 0 件");
}

// An account's lines show its network as the kind, its name as it is, and an ok line
// keeps the new post's URL for a double click to open; no other line has one.
TEST(AccountRows, NameTheNetworkAndKeepTheNewPost) {
    // The subject's first member is the account name, shown as the row's server.
    const PingSubject subject{"masto", "http://blog.example/", "Blog"};
    // A refusal named by account, so the detail can say which account to fix.
    Failure refused;
    refused.code = FailureCode::Unauthorized;
    refused.httpStatus = 401;
    refused.name = "sky";
    const std::vector<RunLogEntry> entries = {
        {"2026-12-13T10:00:00Z", "r", "cli",
         OkLine(TargetKind::Mastodon, subject, 200, OkFacts{OkNote::Posted, {}, 1, 0, "https://m.example/@a/1"})},
        {"2026-12-13T10:00:01Z", "r", "cli",
         FailedLine(PingStatus::Fault, TargetKind::Bluesky, PingSubject{"sky", "http://blog.example/", "Blog"}, 401, refused)},
        {"2026-12-13T10:00:02Z", "r", "cli",
         OkLine(TargetKind::WebSub, PingSubject{"https://hub.example/", "http://blog.example/", "Blog"}, 204,
                OkFacts{OkNote::HubTook, {}, 0, 0, "https://not-a-post.example/"})},
    };
    const RunReport report = MakeRunReport(entries);
    ASSERT_EQ(report.rows.size(), 3u);
    EXPECT_EQ(report.rows[0].kind, "Mastodon");
    // The account name is shown unchanged, not treated as a URL.
    EXPECT_EQ(report.rows[0].server, "masto");
    EXPECT_EQ(report.rows[0].postUrl, "https://m.example/@a/1");
    // The post URL is also written into the detail text.
    EXPECT_NE(report.rows[0].detail.find("https://m.example/@a/1"), std::string::npos) << report.rows[0].detail;
    EXPECT_EQ(report.rows[1].kind, "Bluesky");
    EXPECT_EQ(report.rows[1].postUrl, "");
    // The detail names the account and points to the accounts screen.
    EXPECT_NE(report.rows[1].detail.find("アカウント sky の認証が拒否されました。「SNSアカウント」で"), std::string::npos)
        << report.rows[1].detail;
    // Only a post line keeps a URL; the hub's URL is dropped.
    EXPECT_EQ(report.rows[2].postUrl, "");
}

}  // namespace
}  // namespace corvalle
