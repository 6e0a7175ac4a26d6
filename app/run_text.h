// What the window's run says, in Japanese: its status line, its messages and the Ping
// button's labels (UTF-8).
#pragma once

#include "blog_skip.h"
#include "ping_result.h"

#include <string>

namespace corvalle {

// Status texts and messages of the run (UTF-8).
namespace run_text {
inline constexpr const char* kConfirmStart = "Ping一括送信を開始します。宜しいですか？";
inline constexpr const char* kConfirmAbort = "中止しますか？";
inline constexpr const char* kNoBlogs = "ブログを登録してください";
inline constexpr const char* kFinished = "Ping送信終了しました";
// The Ping button reads kButtonStart whenever no run is in progress (its label in the
// window's template too) and kButtonAbort while one is.
inline constexpr const char* kButtonAbort = "中止";
inline constexpr const char* kButtonStart = "Ping送信開始";
inline constexpr const char* kRunBusy = "別のPing送信が実行中です";
inline constexpr const char* kServerFileUnreadable = "Pingサーバ一覧（ping.txt）を読み込めませんでした。";
inline constexpr const char* kCannotStart = "Ping送信を開始できません。";
std::string Started(int sent, int total);
std::string Sent(int sent, int total);
// During the wait before the next blog: 「次のブログまで 4:59（ブログ 1/4）」.
std::string Waiting(int sent, int total, long long secondsLeft);
// Minutes and seconds, "4:59"; from an hour on, "1:00:00".
std::string Countdown(long long seconds);
// The status line once the run went through its last blog, and once it was aborted
// (`done`: the blogs that went out or were skipped).
std::string Ended(int sent, int total);
std::string Aborted(int done, int total);
// A blog the run sent nothing for: 「新着なし」 when it has nothing new to tell.
std::string Skipped(const BlogSkip& skip, int sent, int total);
// kFinished, with a second line counting the results when not every exchange was ok.
std::string Finished(const ResultCounts& counts);
}  // namespace run_text

// 成功 3 件・失敗 1 件・エラー 2 件
std::string CountsSummary(const ResultCounts& counts);

}  // namespace corvalle
