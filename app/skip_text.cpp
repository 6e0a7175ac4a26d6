/*
 * Turns a BlogSkip into the window's two texts. The first is a short result word: the reasons that
 * only delay a blog or find nothing new share one word, and every other reason shares the other.
 * The second is one Japanese sentence for each reason. It names the earlier blog for a repeated
 * site URL, and for the timed reasons it shows local times cut to the minute.
 */
#include "skip_text.h"

#include "codepage.h"
#include "feed_date.h"
#include "run_report.h"

namespace corvalle {

namespace {
// FormatUtc's text goes through LocalTime, and only its first 16 characters are kept, in the form
// of the example to the right; seconds and anything after them are dropped.
std::string When(std::int64_t utc) { return LocalTime(FormatUtc(utc)).substr(0, 16); }  // 2026-12-12 17:40
}  // namespace

std::string SkipResult(const BlogSkip& skip) {
    // MinimumInterval and NetworkWait count with NothingNew here, so a blog that is only made to
    // wait gets 「新着なし」; every other reason gives 「送信せず」.
    const bool noNews = skip.why == BlogSkip::Why::NothingNew || skip.why == BlogSkip::Why::MinimumInterval ||
                        skip.why == BlogSkip::Why::NetworkWait;
    return noNews ? "新着なし" : "送信せず";
}

std::string SkipDetail(const BlogSkip& skip, const BlogList& blogs) {
    switch (skip.why) {
        case BlogSkip::Why::NoSiteUrl: return "サイトURLがないため送りません。サイトURLを入れて登録し直してください。";
        case BlogSkip::Why::SameSiteUrl: {
            // sameAs indexes the earlier blog in `blogs`. An index at or past size() leaves the
            // name empty instead of reading out of range. The title is CP932 and is converted
            // before it joins the UTF-8 text.
            const std::string first = skip.sameAs < blogs.size() ? Cp932ToUtf8(blogs.Title(skip.sameAs)) : std::string();
            return "「" + first + "」と同じサイトURLです。同じサイトURLは1回の送信で一度だけ送ります。";
        }
        case BlogSkip::Why::NoFeed:
            return "「フィードなし」に設定されているため、新着を確かめられません。ブログの設定でフィードを指定してください。";
        case BlogSkip::Why::FeedUnknown:
            return "フィードが見つからないため、新着を確かめられません。ブログの設定でフィードを指定してください。";
        case BlogSkip::Why::NoState: return "announce.json を読み込めないため、新着を確かめられません。";
        case BlogSkip::Why::MinimumInterval:
            // When until is unset, value_or(0) passes 0, which When still formats as a time.
            return "新着はありますが、前回の送信から間もないため " + When(skip.until.value_or(0)) + " 以降に送ります。";
        case BlogSkip::Why::NetworkWait:
            return "新着はありますが、SNS から待つよう求められたため " + When(skip.until.value_or(0)) + " 以降に投稿します。";
        case BlogSkip::Why::NothingNew: {
            // Without a newest time the feed had no articles at all. A scheduled post's publish
            // time is appended after either text.
            std::string why = skip.newest ? "新着なし（最新の記事：" + When(*skip.newest) + "）" : "新着なし（フィードに記事がありません）";
            if (skip.scheduled) why += "。予約投稿は " + When(*skip.scheduled) + " に公開";
            return why;
        }
    }
    // Reached only when why matches none of the cases above; the caller then gets an empty string.
    return {};
}

}  // namespace corvalle
