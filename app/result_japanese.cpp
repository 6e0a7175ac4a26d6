/*
 * Turns a Failure or a PingResult into the Japanese text shown for a target's line. OwnText maps
 * each FailureCode to a sentence built from the failure's fields: status, the other side's words,
 * a cap, a name, a location or a key file. StatusAdvice appends a hint for some HTTP statuses.
 * JapaneseFailure wraps OwnText with what the failing step adds, and OkText does the same for a
 * success note. JapaneseDetail picks among these by the line's status and failure, and adds the
 * extendedPing fallback sentence when fallbackFrom is set.
 */
#include "result_japanese.h"

#include "file_failure_text.h"
#include "http_caps.h"
#include "run_report.h"

#include <cstring>

namespace corvalle {

namespace {

// For example, 404 gives "HTTP 404".
std::string Status(long httpStatus) { return "HTTP " + std::to_string(httpStatus); }

// 「（words）」 after a text, when the other side said anything.
std::string InTheirWords(const std::string& said) { return said.empty() ? std::string() : "（" + said + "）"; }

// What to do about an HTTP error status, where there is something to do.
std::string StatusAdvice(long httpStatus) {
    // 429 and every 5xx status suggest trying again later; 404 and 410 point at the URL; any other
    // status gets no advice. The advice opens with a Japanese full stop so it follows the status
    // sentence directly. For example, 503 gives "HTTP 503 が返りました。サーバー側…".
    if (httpStatus == 429 || (httpStatus >= 500 && httpStatus <= 599))
        return "。サーバー側の一時的な問題です。後でもう一度送ってください";
    if (httpStatus == 404 || httpStatus == 410) return "。URLが違うか、もう使われていません";
    return {};
}

std::string CapText(const Failure& f) {
    switch (f.capOf) {
        // Body and header caps are sizes written by SizeText; the redirect and feed-depth caps are
        // plain counts.
        case CapOf::Body: return "応答の本文が " + SizeText(f.cap) + " を超えています";
        case CapOf::Headers: return "応答ヘッダーが " + SizeText(f.cap) + " を超えています";
        case CapOf::Redirects: return "転送が " + std::to_string(f.cap) + " 回を超えました（転送の繰り返し？）";
        case CapOf::FeedDepth: break;
    }
    // FeedDepth, and any value outside the enumerators, reaches this line.
    return "フィードの要素の入れ子が " + std::to_string(f.cap) + " 段を超えています";
}

// The failure itself, without what its step adds around it.
std::string OwnText(const Failure& f, TargetKind kind) {
    switch (f.code) {
        case FailureCode::Refused: return "接続できません。サーバーが止まっているか、URLが違います";
        case FailureCode::NameNotFound: return "ホスト名が見つかりません。URLのつづりを確かめてください";
        case FailureCode::Timeout: return "時間内に応答がありません。サーバーが止まっているか、URLが違います";
        case FailureCode::Tls: return "TLS で接続できません。サーバーの証明書が受け入れられません";
        case FailureCode::BadUrl: return "URL の形が正しくありません（http と https だけが使えます）";
        case FailureCode::UnsafeHeader: return "ヘッダーの値に制御文字があるため送りません";
        case FailureCode::Cap: return CapText(f);
        case FailureCode::Cancelled: return "中止しました";
        case FailureCode::Transfer: return "通信が途中で切れました（libcurl のコード " + std::to_string(f.curlCode) + "）";
        case FailureCode::Setup: return "送信を始められません";
        case FailureCode::HttpStatus:
            // IndexNow lines put the other side's words in brackets; every other kind puts them
            // after a colon. Both end with StatusAdvice.
            if (kind == TargetKind::IndexNow)
                return Status(f.httpStatus) + ": 送信先が受け付けませんでした" + InTheirWords(f.said) + StatusAdvice(f.httpStatus);
            return Status(f.httpStatus) + " が返りました" + (f.said.empty() ? "" : ": " + f.said) + StatusAdvice(f.httpStatus);
        case FailureCode::XmlRpcFault:
            // The fault code and the words are each left out when empty.
            return "XML-RPC のフォールト" + (f.faultCode.empty() ? "" : " " + f.faultCode) + (f.said.empty() ? "" : ": " + f.said);
        case FailureCode::FlerrorTrue: return "サーバーが受け付けませんでした" + (f.said.empty() ? "" : ": " + f.said);
        case FailureCode::NoFlerror: return "応答に flerror がありません";
        case FailureCode::BadFlerror: return "flerror が真偽値ではありません: " + f.said;
        case FailureCode::NotXmlRpc: return "XML-RPC の応答ではありません。Ping を受け付ける URL か確かめてください";
        case FailureCode::HubMoved:
            // Without a location the sentence only says that the hub has moved.
            return Status(f.httpStatus) + ": ハブは" + (f.location.empty() ? "" : " " + f.location + " に") +
                   "移りました。ハブの URL を確かめてください";
        case FailureCode::BadRequest:
            return Status(f.httpStatus) + ": 要求が正しくありません: 送った内容が不正です" + InTheirWords(f.said);
        case FailureCode::KeyRefused:
            return Status(f.httpStatus) +
                   ": 拒否されました: キーが有効ではありません（キーのファイルがないか、キーが書かれていません）" +
                   InTheirWords(f.said);
        case FailureCode::Unprocessable:
            return Status(f.httpStatus) + ": 処理できません: URL がホストのものではないか、キーがキーのファイルと合いません" +
                   InTheirWords(f.said);
        case FailureCode::RateLimited:
            // Mastodon and Bluesky limits are worded as the account waiting; every other kind is
            // worded as the blog's IndexNow waiting. LocalTime formats the time until which the
            // wait lasts.
            if (kind == TargetKind::Mastodon || kind == TargetKind::Bluesky)
                return Status(f.httpStatus) + ": 要求が多すぎます: このアカウントは " + LocalTime(f.until) + " まで待ちます" +
                       InTheirWords(f.said);
            return Status(f.httpStatus) + ": 要求が多すぎます: このブログの IndexNow は " + LocalTime(f.until) + " まで待ちます" +
                   InTheirWords(f.said);
        case FailureCode::KeyFileMissing: return "キーのファイル " + f.keyLocation + " がありません（" + Status(f.httpStatus) + "）";
        case FailureCode::KeyFileWrong: return "キーのファイル " + f.keyLocation + " にキーが書かれていません";
        case FailureCode::NotHtml: return "HTML のページではありません（" + f.name + "）";
        case FailureCode::HtmlPage: return "フィードではなく HTML のページです。フィードの URL を確かめてください";
        case FailureCode::NotAFeed: return "XML ですが RSS でも Atom でもありません（ルート要素は <" + f.name + ">）";
        case FailureCode::NotXml:
            return "フィードが正しい XML ではありません（" + std::to_string(f.line) + " 行 " + std::to_string(f.column) + " 列）";
        case FailureCode::EmptyAnswer: return "応答が空で、フィードではありません";
        case FailureCode::Charset: return "フィードの文字コード " + f.name + " は読めません";
        case FailureCode::Unauthorized:
            return Status(f.httpStatus) + ": アカウント" + (f.name.empty() ? "" : " " + f.name + " ") +
                   "の認証が拒否されました。「SNSアカウント」で確かめるか、認証し直してください" + InTheirWords(f.said);
        case FailureCode::NotJson: return "応答が SNS の API の JSON ではありません";
        case FailureCode::NoCredential:
            return "アカウント " + f.name + " のトークンかアプリパスワードを読めません。アカウントを追加し直してください";
        case FailureCode::PostTooLong:
            return "タイトルを除いても投稿が " + std::to_string(f.cap) + " 文字に収まりません。リンクかテンプレートが長すぎます";
        case FailureCode::File: return JapaneseFileFailure(f.file);
    }
    // Reached only by a code outside the enumerators, which gives empty text.
    return {};
}

std::string OkText(const PingResult& r) {
    const OkFacts& ok = r.ok;
    switch (ok.note) {
        // Said leaves the switch and returns the other side's words unchanged.
        case OkNote::Said: break;
        case OkNote::HubTook: return "ハブが受け付けました（" + Status(r.httpStatus) + "）" + (ok.said.empty() ? "" : ": " + ok.said);
        case OkNote::FeedRead:
            // The hub count is added only when it is nonzero. For example, count 12 and hubs 0
            // give just "記事 12 件".
            return "記事 " + std::to_string(ok.count) + " 件" + (ok.hubs ? "・ハブ " + std::to_string(ok.hubs) + " 件" : "");
        case OkNote::FeedUnchanged: return "前回読んだときから変わっていません";
        case OkNote::FeedFound: return "フィード " + ok.url + " が見つかりました";
        case OkNote::NoFeedNamed: return "サイトのページにフィードの記載がありません";
        case OkNote::Submitted: return "URL " + std::to_string(ok.count) + " 件を送りました";
        case OkNote::Accepted: return "URL " + std::to_string(ok.count) + " 件を受け付けました（キーは後で確かめられます）";
        case OkNote::NothingPosted:
            // A nonzero count means that many pages are still waited on before anything goes out;
            // zero means there was nothing to send. The verb follows the kind: sending for
            // IndexNow, posting for the rest.
            return ok.count ? "記事 " + std::to_string(ok.count) + " 件のページが 200 を返すのを待っています。まだ" +
                                  (r.kind == TargetKind::IndexNow ? "送っていません" : "投稿していません")
                            : (r.kind == TargetKind::IndexNow ? "送る記事はありません" : "投稿する記事はありません");
        case OkNote::Posted:
            // When more than one post went out, the URL is marked as the last of the count.
            return "投稿しました: " + ok.url + (ok.count > 1 ? "（" + std::to_string(ok.count) + " 件の最後）" : "");
    }
    return ok.said;
}

}  // namespace

std::string JapaneseFailure(const Failure& f, TargetKind kind) {
    const std::string own = OwnText(f, kind);
    switch (f.step) {
        // An exchange failure needs no framing and falls through to the bare text.
        case FailureStep::Exchange: break;
        case FailureStep::KeyFile: {
            // KeyFileMissing and KeyFileWrong already name the key file. Any other failure at this
            // step is wrapped as being unable to fetch it. Either way the text ends by asking for
            // the key file and saying nothing was sent.
            const std::string why = f.code == FailureCode::KeyFileMissing || f.code == FailureCode::KeyFileWrong
                                        ? own
                                        : "キーのファイル " + f.keyLocation + " を取得できません（" + own + "）";
            return why + "。キー " + f.key + " だけを書いたファイルを " + f.keyLocation + " に公開してください。何も送っていません";
        }
        case FailureStep::SitePage: return "フィードが見つかりません: " + own;
        case FailureStep::NewsFeed: return "フィードを読めなかったので、何も送っていません: " + own;
    }
    return own;
}

std::string JapaneseDetail(const PingResult& r) {
    // This check comes first, so a failed line with no structured failure never reaches OkText.
    if (r.status != PingStatus::Ok && !r.failure) return r.detail;  // an older log's line
    if (!r.fallbackFrom) return r.failure ? JapaneseFailure(*r.failure, r.kind) : OkText(r);
    // With a fallback, a failure's text gets a note that the classic ping was sent because
    // extendedPing was refused.
    if (r.failure) return JapaneseFailure(*r.failure, r.kind) + "（extendedPing を断られたので、通常の Ping を送りました）";
    const std::string said = OkText(r);
    // A successful fallback says the server does not know extendedPing, then adds OkText after a
    // colon when it has anything to say.
    return "このサーバーは extendedPing を知りません（通常の Ping を送りました）" + (said.empty() ? "" : ": " + said);
}

}  // namespace corvalle
