// The latest run as the window's 「送信結果」 dialog shows it: one row per exchange, a
// count of each result, and the whole as text for the clipboard.
#pragma once

#include "run_log.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvalle {

struct ReportRow {
    std::string time;    // local time, 2026-12-12 17:40:00
    std::string title;   // the blog's title
    std::string server;  // masked (MaskedUrl)
    std::string kind;    // Ping, extendedPing, WebSub, IndexNow, フィード, Mastodon, Bluesky
    std::string result;  // 成功 / 失敗 / エラー
    std::string detail;
    bool failed = false;
    std::string postUrl;  // the new post of an account's ok line: a double click opens it
};

struct RunReport {
    std::string run, via;  // empty when the log holds no run
    std::vector<ReportRow> rows;
    int ok = 0, fault = 0, error = 0;
    int skipped = 0;  // blogs the run sent nothing for (see SkippedRows)
};

// The blogs a window run sent nothing for (nothing new, a site URL already sent): they
// leave no line in the log, so the window keeps them to show with the run's exchanges.
struct SkippedRows {
    std::string run;        // the run's id in the log
    std::string startedAt;  // local time, as a row's
    std::vector<ReportRow> rows;
};
// `logged` with the window run's skipped rows, in time order, when `logged` is that run;
// those rows alone when the window's run came later and logged nothing; else `logged`.
RunReport WithSkipped(RunReport logged, const SkippedRows& skipped);

// The result as the window names it: ok 成功, fault 失敗, error エラー.
std::string ResultName(PingStatus status);
// The kind as the window names it: Ping, extendedPing, WebSub, IndexNow, フィード.
std::string KindTitle(TargetKind kind);

RunReport LatestRunReport(const std::filesystem::path& log);
RunReport MakeRunReport(const std::vector<RunLogEntry>& entries);

// 成功 3 件・失敗 1 件・エラー 2 件（・送信なし 1 件）
std::string ReportSummary(const RunReport& report);
// A header line, one tab-separated line per row, and the summary.
std::string ReportText(const RunReport& report);

// A UTC time as the log writes it, shown in local time; as it is when it does not parse.
std::string LocalTime(const std::string& utc);

}  // namespace corvalle
