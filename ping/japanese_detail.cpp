/*
 * Turns the English details that results carry into Japanese through a fixed list of regex
 * replacements, each guarded by a literal. The list is built on the first call to Phrases and kept
 * in a function-local static, so each regex is compiled once. JapaneseDetail walks the list in
 * order over one text, each phrase rewriting what the earlier ones left. Most patterns are
 * unanchored, so a phrase can match inside a longer detail, and text that no pattern matches
 * passes through unchanged.
 */
#include "japanese_detail.h"

#include <regex>
#include <vector>

namespace corvalle {

namespace {

// One phrase: `needle` is a literal the pattern cannot match without, so that most
// phrases cost a substring search, not a regex run, on a results table of thousands.
struct Phrase {
    // Must occur in every text the pattern can match; for a text lacking it, JapaneseDetail skips
    // the pattern even if the regex would have matched.
    const char* needle;
    std::regex pattern;
    const char* japanese;  // in std::regex_replace's format: $1, $2...
};

Phrase P(const char* needle, const char* pattern, const char* japanese) {
    // std::regex::optimize trades slower construction for faster matching, which suits a table
    // built once and run over many details.
    return Phrase{needle, std::regex(pattern, std::regex::ECMAScript | std::regex::optimize), japanese};
}

// Longer phrases come before the shorter ones they hold.
const std::vector<Phrase>& Phrases() {
    // Order decides results: once a longer phrase is rewritten its needle is gone, so a shorter
    // one it holds no longer fires. The hub entries show this: ": the hub moved to X" is rewritten
    // first, leaving the second only a bare ": the hub moved" at the end. Likewise "Failed to
    // connect to h port 80 after 5 ms: Connection refused" is consumed whole by the first pattern,
    // whose optional groups swallow the timing and the reason and keep only host and port.
    static const std::vector<Phrase> phrases = {
        // libcurl's words for the usual failures.
        P("Failed to connect to ",
          R"(Failed to connect to (\S+) port (\d+)(?: after \d+ ms)?(?:: (?:Couldn't connect to server|Could not connect to server|Connection refused|No route to host|Network is unreachable|Connection timed out|Timeout was reached))?)",
          "$1 のポート $2 に接続できません"),
        P("Could not resolve host: ", R"(Could not resolve host: (\S+))", "ホスト $1 が見つかりません"),
        P("Could not resolve proxy: ", R"(Could not resolve proxy: (\S+))", "プロキシ $1 が見つかりません"),
        P("Operation timed out after ",
          R"(Operation timed out after (\d+) milliseconds with (\d+)(?: out of -?\d+)? bytes received)",
          "時間切れです（$1 ミリ秒、$2 バイト受信）"),
        P("Connection timed out after ", R"(Connection timed out after (\d+) milliseconds)", "接続が時間切れです（$1 ミリ秒）"),
        P("Resolving timed out after ", R"(Resolving timed out after (\d+) milliseconds)", "名前解決が時間切れです（$1 ミリ秒）"),
        P("SSL certificate problem: ", R"(SSL certificate problem: )", "TLS 証明書に問題があります: "),
        P("SSL: no alternative certificate subject name matches",
          R"(SSL: no alternative certificate subject name matches target host name '([^']*)')",
          "TLS 証明書がホスト名 $1 のものではありません"),
        P("Empty reply from server", R"(Empty reply from server)", "サーバーの応答が空でした"),
        P("Recv failure: ", R"(Recv failure: Connection reset by peer)", "受信中に接続を切られました"),
        P("Send failure: ", R"(Send failure: Broken pipe)", "送信中に接続を切られました"),
        P("not supported", R"re(Protocol "([^"]*)" not supported(?: or disabled in libcurl)?)re",
          "$1 は使えません（http と https だけです）"),
        P("URL rejected: ", R"(URL rejected: Malformed input to a URL function)", "URL の形が正しくありません"),
        P("URL using bad/illegal format", R"(URL using bad/illegal format or missing URL)", "URL の形が正しくありません"),

        // The exchange, as Corvalle reports it.
        P("response headers larger than ", R"(response headers larger than (\d+ \w+))", "応答ヘッダーが $1 を超えています"),
        P("response body larger than ", R"(response body larger than (\d+ \w+))", "応答の本文が $1 を超えています"),
        P("the response body could not be stored", R"(the response body could not be stored)", "応答の本文を保存できません"),
        P(" redirects (a redirect loop?)", R"(more than (\d+) redirects \(a redirect loop\?\))",
          "転送が $1 回を超えました（転送の繰り返し？）"),
        P("cancelled", R"(^cancelled$)", "中止しました"),
        P("the server URL cannot be parsed", R"(the server URL cannot be parsed)", "サーバーの URL が読めません"),
        P("a header value holds a ", R"(a header value holds a (?:control character|line break))",
          "ヘッダーの値に制御文字があるため送りません"),
        P("cannot create an HTTP session", R"(cannot create an HTTP session)", "HTTP のセッションを作れません"),
        P("cannot start the exchange", R"(cannot start the exchange)", "送信を始められません"),
        P("the scratch file", R"(cannot (?:create|write|read) the scratch file(?: back)?)", "作業用ファイルを使えません"),

        // A ping server's answer.
        P("no XML-RPC response", R"(no XML-RPC response)", "XML-RPC の応答ではありません"),
        P("XML-RPC fault", R"(XML-RPC fault)", "XML-RPC のフォールト"),
        P("no flerror in the response", R"(no flerror in the response)", "応答に flerror がありません"),
        P("flerror is not a boolean: ", R"(flerror is not a boolean: )", "flerror が真偽値ではありません: "),
        P("(after extendedPing: ", R"(\(after extendedPing: (.*)\)$)", "（extendedPing の応答: $1）"),

        // WebSub.
        P(": the hub moved", R"(: the hub moved to (\S+))", ": ハブは $1 に移りました"),
        P(": the hub moved", R"(: the hub moved$)", ": ハブは移りました"),

        // IndexNow.
        P(" submitted", R"(^(\d+) URLs? submitted$)", "URL $1 件を送りました"),
        P(" accepted; the key is checked later", R"(^(\d+) URLs? accepted; the key is checked later$)",
          "URL $1 件を受け付けました（キーは後で確かめられます）"),
        P("bad request: ", R"(bad request: the submission is not valid)", "要求が正しくありません: 送った内容が不正です"),
        P("forbidden: ", R"(forbidden: the key is not valid \(the key file was not found or does not hold the key\))",
          "拒否されました: キーが有効ではありません（キーのファイルがないか、キーが書かれていません）"),
        P("unprocessable: ",
          R"(unprocessable: the URLs do not belong to the host, or the key does not match the key file)",
          "処理できません: URL がホストのものではないか、キーがキーのファイルと合いません"),
        P("too many requests: ", R"(too many requests: IndexNow waits for this blog until (\S+))",
          "要求が多すぎます: このブログの IndexNow は $1 まで待ちます"),
        P("the endpoint refused the submission", R"(the endpoint refused the submission)", "送信先が受け付けませんでした"),
        P("the key file ", R"(the key file (\S+) could not be fetched \()", "キーのファイル $1 を取得できません（"),
        P("the key file ", R"(the key file (\S+) is not there \(HTTP (\d+)\))", "キーのファイル $1 がありません（HTTP $2）"),
        P("the key file ", R"(the key file (\S+) does not hold the key)", "キーのファイル $1 にキーが書かれていません"),
        P("publish a file holding only the key ", R"(: publish a file holding only the key (\S+) at (\S+); nothing was submitted)",
          "。キー $1 だけを書いたファイルを $2 に公開してください。何も送っていません"),

        // Feeds and site pages.
        P("not modified since the last read", R"(not modified since the last read)", "前回読んだときから変わっていません"),
        P(" item", R"(^(\d+) items?, (\d+) hubs?$)", "記事 $1 件・ハブ $2 件"),
        P(" item", R"(^(\d+) items?$)", "記事 $1 件"),
        P("found the feed ", R"(found the feed (\S+))", "フィード $1 が見つかりました"),
        P("the site page names no feed", R"(the site page names no feed)", "サイトのページにフィードの記載がありません"),
        P("no feed found: ", R"(no feed found: )", "フィードが見つかりません: "),
        P("the page is not HTML (", R"(the page is not HTML \(([^)]*)\))", "HTML のページではありません（$1）"),
        P("the page names no RSS or Atom feed", R"(the page names no RSS or Atom feed)", "ページに RSS・Atom のフィードの記載がありません"),
        P("cannot read (", R"(the feed is in a charset Corvalle cannot read \(([^)]*)\))", "フィードの文字コード $1 は読めません"),
        P("more than 1000 deep", R"(the feed nests elements more than (\d+) deep)", "フィードの要素の入れ子が $1 段を超えています"),
        P("an HTML page, not a feed", R"(an HTML page, not a feed)", "フィードではなく HTML のページです"),
        P("XML, but neither RSS nor Atom", R"(XML, but neither RSS nor Atom \(its root is <([^>]*)>\))",
          "XML ですが RSS でも Atom でもありません（ルート要素は <$1>）"),
        P("an empty answer, not a feed", R"(an empty answer, not a feed)", "応答が空で、フィードではありません"),
        P("not well-formed XML", R"(the feed is not well-formed XML \(line (\d+), column (\d+)\))",
          "フィードが正しい XML ではありません（$1 行 $2 列）"),

        // Files.
        P("cannot write the run log: ", R"(cannot write the run log: )", "送信記録を書けません: "),
        P("cannot open ", R"(cannot open (.+?)(: |$))", "$1 を開けません$2"),
        P("cannot lock ", R"(cannot lock (.+?)(: |$))", "$1 をロックできません$2"),
        P("cannot create ", R"(cannot create (.+?)(: |$))", "$1 を作れません$2"),
        P("cannot write ", R"(cannot write (.+?)(: |$))", "$1 に書けません$2"),
        P("cannot sync ", R"(cannot sync (.+?)(: |$))", "$1 をディスクに書き出せません$2"),
        P("cannot close ", R"(cannot close (.+?)(: |$))", "$1 を閉じられません$2"),
        P("cannot replace ", R"(cannot replace (.+?)(: |$))", "$1 を置き換えられません$2"),
        P("not a regular file", R"(not a regular file)", "普通のファイルではありません"),
        P("larger than ", R"(larger than (\d+ MiB)(?:, which no (?:blog|server) list needs)?; not read)",
          "$1 を超えているので読みません"),
        P("changed since it was read", R"(: changed since it was read)", ": 読んだ後にほかのプログラムが変えました"),
    };
    return phrases;
}

}  // namespace

// The file phrases capture a name lazily up to the first ": " or the end and put the separator
// back through $2, so in "cannot open a.txt: denied" the reason after ": " survives untouched.
// Anchored patterns such as ^cancelled$ and the IndexNow count lines match only when the whole
// detail is that phrase.
std::string JapaneseDetail(std::string_view detail) {
    std::string text(detail);
    // The needle is a plain substring search; only when it hits does the regex run, and
    // regex_replace then rewrites every match, not just the first.
    for (const Phrase& phrase : Phrases())
        if (text.find(phrase.needle) != std::string::npos) text = std::regex_replace(text, phrase.pattern, phrase.japanese);
    // A key-file detail is rewritten piecewise: the libcurl phrases, coming earlier, first rewrite
    // the transfer message inside it; then one entry rewrites the opening up to "(" and another
    // the "publish ...; nothing was submitted" tail.
    return text;
}

}  // namespace corvalle
