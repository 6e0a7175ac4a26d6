/*
 * Builds the run's Japanese status-line strings: progress as "ブログ sent/total", the countdown
 * before the next blog, the end and abort lines, the line for a skipped blog, and the counts
 * summary.
 */
#include "run_text.h"

#include <algorithm>

namespace corvalle {

namespace run_text {
namespace {
std::string Format(const char* prefix, int sent, int total) {
    return std::string(prefix) + std::to_string(sent) + "/" + std::to_string(total);
}
}  // namespace
std::string Started(int sent, int total) { return Format("Ping送信中：ブログ ", sent, total); }
std::string Sent(int sent, int total) { return Format("Ping送信：ブログ ", sent, total); }
std::string Countdown(long long seconds) {
    // A negative remainder shows as "0:00".
    seconds = std::max(seconds, 0LL);
    // Pads a value under 10 to two digits. Worked cases: 299 gives "4:59", 3725 gives "1:02:05"
    // and 3600 gives "1:00:00".
    auto two = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    if (seconds >= 3600) return std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
    return std::to_string(seconds / 60) + ":" + two(seconds % 60);
}
std::string Waiting(int sent, int total, long long secondsLeft) {
    return "次のブログまで " + Countdown(secondsLeft) + "（" + Format("ブログ ", sent, total) + "）";
}
std::string Ended(int sent, int total) { return std::string(kFinished) + "（" + Format("ブログ ", sent, total) + "）"; }
std::string Aborted(int done, int total) { return "中止しました（" + Format("ブログ ", done, total) + "）"; }
std::string Skipped(const BlogSkip& skip, int sent, int total) {
    // NothingNew, MinimumInterval and NetworkWait read as 新着なし; any other reason reads as 送信せず.
    const bool noNews = skip.why == BlogSkip::Why::NothingNew || skip.why == BlogSkip::Why::MinimumInterval ||
                        skip.why == BlogSkip::Why::NetworkWait;
    return Format(noNews ? "新着なし：ブログ " : "送信せず：ブログ ", sent, total);
}
std::string Finished(const ResultCounts& counts) {
    // When all results are ok, the line is kFinished alone, with no counts line.
    return counts.allOk() ? std::string(kFinished) : std::string(kFinished) + "\n" + CountsSummary(counts);
}
}  // namespace run_text

std::string CountsSummary(const ResultCounts& c) {
    return "成功 " + std::to_string(c.ok) + " 件・失敗 " + std::to_string(c.fault) + " 件・エラー " +
           std::to_string(c.error) + " 件";
}

}  // namespace corvalle
