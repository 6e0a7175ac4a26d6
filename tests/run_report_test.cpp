// 「送信結果」's report of the latest run: the blogs a window run sent nothing for join
// that run's exchanges in time order, and never a run they do not belong to.
#include "run_report.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

ReportRow Row(const std::string& time, const std::string& title, const std::string& result) {
    return ReportRow{time, title, "-", "-", result, "", false};
}

RunReport Logged(const std::string& run, const std::string& via, std::vector<ReportRow> rows) {
    RunReport report;
    report.run = run;
    report.via = via;
    report.rows = std::move(rows);
    report.ok = static_cast<int>(report.rows.size());
    return report;
}

std::vector<std::string> Titles(const RunReport& report) {
    std::vector<std::string> titles;
    for (const ReportRow& row : report.rows) titles.push_back(row.title);
    return titles;
}

TEST(SkippedRows, JoinTheirOwnRunOnly) {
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
    EXPECT_EQ(ReportSummary(report), "成功 1 件・失敗 0 件・エラー 0 件・送信なし 1 件");
    EXPECT_EQ(ReportSummary(Logged("c", "cli", {})), "成功 0 件・失敗 0 件・エラー 0 件");
}

}  // namespace
}  // namespace corvalle
