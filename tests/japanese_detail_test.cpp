// The window shows a result's detail in Japanese: what Corvalle writes is put into
// Japanese, what a server said is left in its own words.
#include "feed_reader.h"
#include "http_client.h"
#include "indexnow.h"
#include "japanese_detail.h"
#include "ping_verdict.h"
#include "run_report.h"
#include "websub.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

namespace corvalle {
namespace {

TEST(JapaneseDetail, PutsEachPhraseIntoJapanese) {
    const struct {
        const char* english;
        const char* japanese;
    } cases[] = {
        {"Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server",
         "127.0.0.1 のポート 9 に接続できません"},
        {"Failed to connect to ping.example port 80 after 10002 ms: Timeout was reached",
         "ping.example のポート 80 に接続できません"},
        {"Could not resolve host: ping.example", "ホスト ping.example が見つかりません"},
        {"Operation timed out after 30001 milliseconds with 0 bytes received", "時間切れです（30001 ミリ秒、0 バイト受信）"},
        {"Operation timed out after 30001 milliseconds with 10 out of 100 bytes received",
         "時間切れです（30001 ミリ秒、10 バイト受信）"},
        {"SSL certificate problem: self-signed certificate", "TLS 証明書に問題があります: self-signed certificate"},
        {"more than 5 redirects (a redirect loop?)", "転送が 5 回を超えました（転送の繰り返し？）"},
        {"response body larger than 8 MiB", "応答の本文が 8 MiB を超えています"},
        {"cancelled", "中止しました"},
        {"Blog not found (after extendedPing: XML-RPC fault 1: no such method)",
         "Blog not found （extendedPing の応答: XML-RPC のフォールト 1: no such method）"},
        {"4 items, 1 hub", "記事 4 件・ハブ 1 件"},
        {"1 item", "記事 1 件"},
        {"3 URLs submitted", "URL 3 件を送りました"},
        {"HTTP 302: the hub moved to https://hub.example/", "HTTP 302: ハブは https://hub.example/ に移りました"},
        {"no feed found: the page is not HTML (text/plain)", "フィードが見つかりません: HTML のページではありません（text/plain）"},
        {"the feed is not well-formed XML (line 3, column 7)", "フィードが正しい XML ではありません（3 行 7 列）"},
        {"cannot open rssdata.dat: Permission denied", "rssdata.dat を開けません: Permission denied"},
        {"cannot lock /home/me/blogs/announce.json", "/home/me/blogs/announce.json をロックできません"},
        {"ping.txt: larger than 1 MiB, which no server list needs; not read", "ping.txt: 1 MiB を超えているので読みません"},
    };
    for (const auto& c : cases) EXPECT_EQ(JapaneseDetail(c.english), c.japanese) << c.english;
}

TEST(JapaneseDetail, LeavesWhatAServerSaidAsItWas) {
    for (const char* said : {"Thanks for the ping.", "Blog not found", "HTTP 204", "HTTP 500: Internal Server Error",
                             "ありがとうございました", "", "the item 3 was cancelled by the user"})
        EXPECT_EQ(JapaneseDetail(said), said);
}

// No run of three English words is left once a detail Corvalle wrote is put into
// Japanese; the servers below say nothing, so every word would be Corvalle's.
void ExpectJapanese(const std::string& detail) {
    static const std::regex english(R"([A-Za-z]{2,} [a-z]{2,} [a-z]{2,})");
    const std::string japanese = JapaneseDetail(detail);
    EXPECT_FALSE(std::regex_search(japanese, english)) << detail << "\n -> " << japanese;
}

int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);  // bound, never listened on: nothing answers there now
    return ntohs(address.sin_port);
}

TEST(JapaneseDetail, CoversEveryDetailTheCoreWrites) {
    const PingSubject subject{"http://target.example/", "http://blog.example/", "Blog"};
    auto answered = [](long status, std::vector<std::string> headers = {}) {
        HttpOutcome outcome;
        outcome.status = status;
        outcome.headers = std::move(headers);
        return outcome;
    };

    HttpRequest refused;
    refused.url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/RPC2";
    const HttpOutcome failed = Exchange(refused, [](std::string_view) { return true; });
    ASSERT_FALSE(failed);
    ExpectJapanese(failed.message);

    for (long code : {200L, 202L, 400L, 403L, 422L, 429L, 500L})
        ExpectJapanese(JudgeSubmission(answered(code), "", 3, subject, 0).result.detail);
    ExpectJapanese(JudgeSubmission(failed, "", 3, subject, 0).result.detail);
    ExpectJapanese(JudgeKeyFile(failed, "", "k", "http://blog.example/k.txt", subject).result.detail);
    ExpectJapanese(JudgeKeyFile(answered(404), "", "k", "http://blog.example/k.txt", subject).result.detail);
    ExpectJapanese(JudgeKeyFile(answered(200), "other", "k", "http://blog.example/k.txt", subject).result.detail);
    ExpectJapanese(JudgeHubAnswer(answered(302, {"Location: https://hub.example/"}), "", subject).detail);
    ExpectJapanese(JudgeHubAnswer(answered(301), "", subject).detail);

    for (const char* body : {"not xml", "<methodResponse><params><param><value><struct></struct></value></param>"
                                        "</params></methodResponse>",
                             "<methodResponse><params><param><value><struct><member><name>flerror</name><value>"
                             "<string>maybe</string></value></member></struct></value></param></params></methodResponse>",
                             "<methodResponse><fault><value><struct></struct></value></fault></methodResponse>"})
        ExpectJapanese(JudgePingResponse(200, body).detail);

    for (const auto& [body, type] : std::vector<std::pair<std::string, std::string>>{
             {"", "application/rss+xml"},
             {"<html><body>hi</body></html>", "text/html"},
             {"<rss><channel>", "application/rss+xml"},
             {"<?xml version=\"1.0\"?><catalog/>", "application/xml"},
             {"<?xml version=\"1.0\" encoding=\"x-unknown-charset\"?><rss/>", "application/rss+xml"},
             {std::string(2000, '<'), "application/xml"}})
        ExpectJapanese(ReadFeed(body, "http://blog.example/feed", type).message);
}

TEST(JapaneseDetail, TheResultsTableShowsItButTheLogKeepsTheWordsScriptsRead) {
    RunLogEntry entry;
    entry.time = "2026-12-13T00:00:00Z";
    entry.result.status = PingStatus::Ok;
    entry.result.kind = TargetKind::IndexNow;
    entry.result.detail = "2 URLs submitted";
    const RunReport report = MakeRunReport({entry});
    ASSERT_EQ(report.rows.size(), 1u);
    EXPECT_EQ(report.rows[0].detail, "URL 2 件を送りました");
    EXPECT_NE(ReportText(report).find("URL 2 件を送りました"), std::string::npos);
    EXPECT_EQ(entry.result.detail, "2 URLs submitted");
}

}  // namespace
}  // namespace corvalle
