/*
 * Turns run log entries into a report for display. MakeRunReport counts the results and builds one
 * row per entry with its local time, kind, result name and detail text. ReportText lays the rows
 * out tab-separated under a header and ends with the counts summary.
 */
#include "run_report.h"

#include "japanese_detail.h"

#include <ctime>

namespace corvalle {

// Ok and Fault have their own names; Error and any other value fall to the last one.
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
        case TargetKind::Ping: break;
        case TargetKind::ExtendedPing: return "extendedPing";
        case TargetKind::WebSub: return "WebSub";
        case TargetKind::IndexNow: return "IndexNow";
        case TargetKind::Feed: return "フィード";
    }
    return "Ping";
}

// Converts a log time to local time. A string not exactly in the log's format is returned
// unchanged.
std::string LocalTime(const std::string& utc) {
    std::tm t{};
    const char* end = ::strptime(utc.c_str(), "%Y-%m-%dT%H:%M:%SZ", &t);
    if (!end || *end) return utc;
    const std::time_t when = ::timegm(&t);
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The run and via come from the last entry, and an empty list gives a default report. Each row is
// marked failed unless its status is Ok.
RunReport MakeRunReport(const std::vector<RunLogEntry>& entries) {
    RunReport report;
    for (const RunLogEntry& e : entries) {
        report.run = e.run;
        report.via = e.via;
        const PingStatus s = e.result.status;
        ++(s == PingStatus::Ok ? report.ok : s == PingStatus::Fault ? report.fault : report.error);
        report.rows.push_back(ReportRow{LocalTime(e.time), e.result.title, e.result.server, KindTitle(e.result.kind),
                                        ResultName(s), JapaneseDetail(e.result.detail), s != PingStatus::Ok});
    }
    return report;
}

RunReport LatestRunReport(const std::filesystem::path& log) { return MakeRunReport(ReadLastRuns(1, log)); }

std::string ReportSummary(const RunReport& r) {
    return CountsSummary(ResultCounts{r.ok, r.fault, r.error});
}

std::string ReportText(const RunReport& r) {
    std::string text = "時刻\tブログ\tサーバー\t種類\t結果\t詳細\n";
    for (const ReportRow& row : r.rows)
        text += row.time + "\t" + OneLine(row.title) + "\t" + OneLine(row.server) + "\t" + row.kind + "\t" + row.result + "\t" +
                OneLine(row.detail) + "\n";
    return text + ReportSummary(r) + "\n";
}

}  // namespace corvalle
