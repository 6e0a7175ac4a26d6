/*
 * Turns run-log entries into the rows and counts of the 送信結果 report, and the report into text.
 * MakeRunReport walks the entries, counting each status, masking each result and turning each UTC
 * time into local time. WithSkipped then merges in the window run's skipped rows by time.
 * ReportSummary and ReportText render the finished report for the dialog and the clipboard.
 */
#include "run_report.h"

#include "result_japanese.h"
#include "run_text.h"

#include <algorithm>
#include <ctime>
#include <iterator>

namespace corvalle {

// Error, and any value not listed here, falls through to エラー.
std::string ResultName(PingStatus status) {
    switch (status) {
        case PingStatus::Ok: return "成功";
        case PingStatus::Fault: return "失敗";
        case PingStatus::Error: break;
    }
    return "エラー";
}

std::string KindTitle(TargetKind kind) {
    switch (kind) {
        // Ping, and any value not listed here, falls through to "Ping".
        case TargetKind::Ping: break;
        case TargetKind::ExtendedPing: return "extendedPing";
        case TargetKind::WebSub: return "WebSub";
        case TargetKind::IndexNow: return "IndexNow";
        case TargetKind::Feed: return "フィード";
        case TargetKind::Mastodon: return "Mastodon";
        case TargetKind::Bluesky: return "Bluesky";
    }
    return "Ping";
}

std::string LocalTime(const std::string& utc) {
    std::tm t{};
    // The whole string must match; when strptime fails or leaves text over, the input comes back
    // unchanged. Example: "2026-12-12T08:40:00Z" is read as UTC by timegm and becomes "2026-12-12
    // 17:40:00" at UTC+9.
    const char* end = ::strptime(utc.c_str(), "%Y-%m-%dT%H:%M:%SZ", &t);
    if (!end || *end) return utc;
    const std::time_t when = ::timegm(&t);
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

RunReport MakeRunReport(const std::vector<RunLogEntry>& entries) {
    RunReport report;
    for (const RunLogEntry& e : entries) {
        // Run and via end up as those of the last entry.
        report.run = e.run;
        report.via = e.via;
        const PingStatus s = e.result.status;
        // Picks the counter to raise: Ok raises ok, Fault raises fault, and any other status
        // raises error.
        ++(s == PingStatus::Ok ? report.ok : s == PingStatus::Fault ? report.fault : report.error);
        // A line written before masking holds the whole URL.
        const PingResult shown = MaskedResult(e.result);
        report.rows.push_back(ReportRow{LocalTime(e.time), shown.title, shown.server, KindTitle(shown.kind),
                                        ResultName(s), JapaneseDetail(shown), s != PingStatus::Ok, {}});
        // Only an ok line noted Posted gets a postUrl; every other row keeps it empty.
        if (s == PingStatus::Ok && shown.ok.note == OkNote::Posted) report.rows.back().postUrl = shown.ok.url;
    }
    return report;
}

RunReport LatestRunReport(const std::filesystem::path& log) {
    // An unreadable log gives an empty report: run and via are empty, and there are no rows.
    return MakeRunReport(ReadLastRuns(1, log).value_or(std::vector<RunLogEntry>{}));
}

RunReport WithSkipped(RunReport logged, const SkippedRows& skipped) {
    if (skipped.run.empty() || skipped.rows.empty()) return logged;
    if (logged.run != skipped.run) {
        // A later run (from the command line, say) is the latest; otherwise the window's
        // run is, and it logged nothing.
        if (!logged.rows.empty() && logged.rows.front().time >= skipped.startedAt) return logged;
        logged = RunReport{};
        logged.run = skipped.run;
        logged.via = "window";
    }
    std::vector<ReportRow> rows;
    rows.reserve(logged.rows.size() + skipped.rows.size());
    // std::merge needs both sides already in time order. On equal times the logged rows come
    // first.
    std::merge(logged.rows.begin(), logged.rows.end(), skipped.rows.begin(), skipped.rows.end(), std::back_inserter(rows),
               [](const ReportRow& a, const ReportRow& b) { return a.time < b.time; });
    logged.rows = std::move(rows);
    // Only the skipped count is set; ok, fault and error stay as counted from the log.
    logged.skipped = static_cast<int>(skipped.rows.size());
    return logged;
}

std::string ReportSummary(const RunReport& r) {
    std::string summary = CountsSummary(ResultCounts{r.ok, r.fault, r.error});
    if (r.skipped > 0) summary += "・送信なし " + std::to_string(r.skipped) + " 件";
    return summary;
}

std::string ReportText(const RunReport& r) {
    std::string text = "時刻\tブログ\tサーバー\t種類\t結果\t詳細\n";
    for (const ReportRow& row : r.rows)
        text += row.time + "\t" + OneLine(row.title) + "\t" + OneLine(row.server) + "\t" + row.kind + "\t" + row.result + "\t" +
                OneLine(row.detail) + "\n";
    return text + ReportSummary(r) + "\n";
}

}  // namespace corvalle
