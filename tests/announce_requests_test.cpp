// What a blog is announced with besides weblogUpdates.ping: the extendedPing body, the
// WebSub publish and its verdicts, IndexNow's key rules, URL choice and answers.
#include "indexnow.h"
#include "ping_request.h"
#include "websub.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvalle {
namespace {

const PingSubject kSubject{"http://target.example/", "http://blog.example/", "Blog"};

HttpOutcome Answered(long status, std::vector<std::string> headers = {}) {
    HttpOutcome outcome;
    outcome.status = status;
    outcome.headers = std::move(headers);
    return outcome;
}

TEST(ExtendedPing, SendsFourStringsPlainUtf8AndEscaped) {
    const std::string body = BuildExtendedPingBody("日記 & <メモ>", "http://blog.example/?a=1&b=2", "http://blog.example/feed");
    EXPECT_EQ(body,
              "<?xml version=\"1.0\"?>\r\n<methodCall>\r\n<methodName>weblogUpdates.extendedPing</methodName>\r\n"
              "<params>\r\n"
              "<param><value><string>日記 &amp; &lt;メモ&gt;</string></value></param>\r\n"
              "<param><value><string>http://blog.example/?a=1&amp;b=2</string></value></param>\r\n"
              "<param><value><string>http://blog.example/?a=1&amp;b=2</string></value></param>\r\n"
              "<param><value><string>http://blog.example/feed</string></value></param>\r\n"
              "</params>\r\n</methodCall>\r\n");

    // The same header block as the ping's, the Referer with the stored bytes.
    const PingRequest extended = MakeExtendedPingRequest(ParseUrl("http://rpc.example:8080/RPC2"), "http://b/\x93\xFA",
                                                         "n", "http://b/feed");
    const PingRequest classic = MakePingRequest(ParseUrl("http://rpc.example:8080/RPC2"), "http://b/\x93\xFA", "n");
    ASSERT_TRUE(extended.request && classic.request);
    EXPECT_EQ(extended.request->headerLines, classic.request->headerLines);
    EXPECT_EQ(extended.request->url, classic.request->url);
    EXPECT_NE(extended.request->body.find("<string>http://b/日</string>"), std::string::npos) << "the site URL in UTF-8";
}

TEST(WebSub, PublishIsAFormPostOfTheTopic) {
    const HttpRequest request = MakeHubPublishRequest("http://hub.example/", "http://blog.example/feed?a=1&b=日");
    EXPECT_TRUE(request.post);
    EXPECT_EQ(request.body, "hub.mode=publish&hub.url=http%3A%2F%2Fblog.example%2Ffeed%3Fa%3D1%26b%3D%E6%97%A5");
    EXPECT_EQ(request.headerLines, std::vector<std::string>{"Content-Type: application/x-www-form-urlencoded"});
    EXPECT_EQ(request.limits.maxRedirects, 0);
}

TEST(WebSub, AnyTwoHundredIsOkARedirectSaysWhereAndTheRestUseTheHubsWords) {
    struct Case {
        HttpOutcome outcome;
        std::string body;
        PingStatus status;
        std::string detail;
    } cases[] = {
        {Answered(204), "", PingStatus::Ok, "HTTP 204"},
        {Answered(202), "  Accepted\nmore", PingStatus::Ok, "HTTP 202: Accepted"},
        {Answered(301, {"Location: https://new-hub.example/"}), "moved", PingStatus::Error,
         "HTTP 301: the hub moved to https://new-hub.example/"},
        {Answered(400), "hub.url is not a topic we know\r\n", PingStatus::Fault, "HTTP 400: hub.url is not a topic we know"},
        {Answered(500), "", PingStatus::Fault, "HTTP 500"},
        {HttpOutcome::Failure(TransferError::Connect, "Connection refused"), "", PingStatus::Error, "Connection refused"},
    };
    for (const Case& c : cases) {
        const PingResult r = JudgeHubAnswer(c.outcome, c.body, kSubject);
        EXPECT_EQ(r.kind, TargetKind::WebSub);
        EXPECT_EQ(r.status, c.status) << c.detail;
        EXPECT_EQ(r.detail, c.detail);
    }
}

TEST(IndexNow, OnlyUrlsUnderTheKeyLocationAreSent) {
    const std::vector<std::string> urls = {
        "https://blog.example/diary/2026/12/post.html", "https://blog.example/about.html",
        "https://other.example/diary/x.html",           "http://blog.example:8080/diary/y.html",
        "https://BLOG.example/diary/z.html",            "not a url",
    };
    EXPECT_EQ(UrlsUnderKeyLocation(urls, "https://blog.example/diary/key.txt"),
              (std::vector<std::string>{"https://blog.example/diary/2026/12/post.html", "https://BLOG.example/diary/z.html"}));
    EXPECT_EQ(UrlsUnderKeyLocation(urls, "https://blog.example/key.txt").size(), 3u) << "the whole host from the root";
    const std::vector<std::string> many(kIndexNowMaxUrls + 5, "https://blog.example/p");
    EXPECT_EQ(UrlsUnderKeyLocation(many, "https://blog.example/key.txt").size(), kIndexNowMaxUrls);
}

TEST(IndexNow, TheKeyFileMustAnswerTheKeyAndAFailureSaysWhatToPublishWhere) {
    const std::string key = "k3y-k3y-k3y", where = "https://blog.example/k3y-k3y-k3y.txt";
    EXPECT_TRUE(JudgeKeyFile(Answered(200), key, key, where, kSubject).ok);
    EXPECT_TRUE(JudgeKeyFile(Answered(200), key + "\r\n", key, where, kSubject).ok) << "a trailing line end is allowed";
    EXPECT_EQ(JudgeKeyFile(Answered(200), key, key, where, kSubject).problem, KeyFileProblem::None);
    struct Case {
        HttpOutcome outcome;
        std::string body;
        KeyFileProblem problem;
    };
    for (const auto& [outcome, body, problem] : std::vector<Case>{
             {Answered(404), "not found", KeyFileProblem::Missing},
             {Answered(200), "other-key", KeyFileProblem::WrongContent},
             {Answered(200), key + " ", KeyFileProblem::WrongContent},
             {HttpOutcome::Failure(TransferError::Timeout, "timed out"), "", KeyFileProblem::Unreachable}}) {
        const KeyCheck check = JudgeKeyFile(outcome, body, key, where, kSubject);
        EXPECT_FALSE(check.ok) << body;
        EXPECT_EQ(check.problem, problem) << body;
        EXPECT_EQ(check.result.kind, TargetKind::IndexNow);
        EXPECT_NE(check.result.detail.find("publish a file holding only the key " + key + " at " + where), std::string::npos)
            << check.result.detail;
    }
}

TEST(IndexNow, TheSubmissionIsOneJsonBatch) {
    const HttpRequest request =
        MakeSubmitRequest("https://api.indexnow.org/indexnow", "k3y-k3y-k3y", "https://blog.example/k3y-k3y-k3y.txt",
                          {"https://blog.example/a", "https://blog.example/日"});
    EXPECT_TRUE(request.post);
    EXPECT_EQ(request.headerLines, std::vector<std::string>{"Content-Type: application/json; charset=utf-8"});
    const nlohmann::json batch = nlohmann::json::parse(request.body);
    EXPECT_EQ(batch["host"], "blog.example");
    EXPECT_EQ(batch["key"], "k3y-k3y-k3y");
    EXPECT_EQ(batch["keyLocation"], "https://blog.example/k3y-k3y-k3y.txt");
    EXPECT_EQ(batch["urlList"], (nlohmann::json{"https://blog.example/a", "https://blog.example/日"}));
}

TEST(IndexNow, EachAnswerOfTheEndpointMeansWhatItSays) {
    const std::time_t now = 1'800'000'000;
    struct Case {
        HttpOutcome outcome;
        PingStatus status;
        bool taken, keyRefused;
        std::optional<std::time_t> waitUntil;
        const char* says;
    } cases[] = {
        {Answered(200), PingStatus::Ok, true, false, std::nullopt, "2 URLs submitted"},
        {Answered(202), PingStatus::Ok, true, false, std::nullopt, "accepted"},
        {Answered(400), PingStatus::Fault, false, false, std::nullopt, "bad request"},
        {Answered(403), PingStatus::Fault, false, true, std::nullopt, "key is not valid"},
        {Answered(422), PingStatus::Fault, false, false, std::nullopt, "do not belong to the host"},
        {Answered(429, {"Retry-After: 120"}), PingStatus::Fault, false, false, now + 120, "waits for this blog until"},
        {Answered(429, {"Retry-After: Fri, 15 Jan 2027 10:00:00 GMT"}), PingStatus::Fault, false, false, 1800007200,
         "2027-01-15T10:00:00Z"},
        {Answered(429, {"Retry-After: Wed, 21 Jan 2027 07:28:00 GMT"}), PingStatus::Fault, false, false,
         now + kLongestIndexNowWait, "2027-01-16T08:00:00Z"},
        {Answered(429), PingStatus::Fault, false, false, now + kIndexNowDefaultWait, "too many requests"},
        {HttpOutcome::Failure(TransferError::Connect, "Connection refused"), PingStatus::Error, false, false, std::nullopt,
         "Connection refused"},
    };
    for (const Case& c : cases) {
        const Submission s = JudgeSubmission(c.outcome, "", 2, kSubject, now);
        SCOPED_TRACE(s.result.detail);
        EXPECT_EQ(s.result.kind, TargetKind::IndexNow);
        EXPECT_EQ(s.result.status, c.status);
        EXPECT_EQ(s.taken, c.taken);
        EXPECT_EQ(s.keyRefused, c.keyRefused);
        EXPECT_EQ(s.waitUntil, c.waitUntil);
        EXPECT_NE(s.result.detail.find(c.says), std::string::npos);
    }
}

}  // namespace
}  // namespace corvalle
