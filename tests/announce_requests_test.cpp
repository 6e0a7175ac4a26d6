// What a blog is announced with besides weblogUpdates.ping: the extendedPing body, the
// WebSub publish and its verdicts, IndexNow's key rules, URL choice and answers.
#include "indexnow.h"
#include "ping_request.h"
#include "websub.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvalle {
namespace {

// One subject serves every judge call below; no test checks what the results take from it.
const PingSubject kSubject{"http://target.example/", "http://blog.example/", "Blog"};

// Builds an answered outcome from a status and raw header lines, for example Answered(429,
// {"Retry-After: 120"}) for a rate-limited answer.
HttpOutcome Answered(long status, std::vector<std::string> headers = {}) {
    HttpOutcome outcome;
    outcome.status = status;
    outcome.headers = std::move(headers);
    return outcome;
}

TEST(ExtendedPing, SendsFourStringsPlainUtf8AndEscaped) {
    // The title and URL are XML-escaped (the & and angle brackets), while non-ASCII text stays as
    // raw UTF-8 rather than character references.
    const std::string body = BuildExtendedPingBody("日記 & <メモ>", "http://blog.example/?a=1&b=2", "http://blog.example/feed");
    // The URL appears as both the second and the third param, and every line ends with CRLF.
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
    // The classic ping to the same endpoint serves as the reference: headers and URL must match
    // it, and only the body may differ.
    const PingRequest classic = MakePingRequest(ParseUrl("http://rpc.example:8080/RPC2"), "http://b/\x93\xFA", "n");
    ASSERT_TRUE(extended.request && classic.request);
    EXPECT_EQ(extended.request->headerLines, classic.request->headerLines);
    EXPECT_EQ(extended.request->url, classic.request->url);
    EXPECT_NE(extended.request->body.find("<string>http://b/日</string>"), std::string::npos) << "the site URL in UTF-8";
}

TEST(WebSub, PublishIsAFormPostOfTheTopic) {
    const HttpRequest request = MakeHubPublishRequest("http://hub.example/", "http://blog.example/feed?a=1&b=日");
    EXPECT_TRUE(request.post);
    // hub.url is percent-encoded whole, so its own ?, = and & cannot split the form, and each
    // UTF-8 byte of a non-ASCII character becomes its own %XX.
    EXPECT_EQ(request.body, "hub.mode=publish&hub.url=http%3A%2F%2Fblog.example%2Ffeed%3Fa%3D1%26b%3D%E6%97%A5");
    EXPECT_EQ(request.headerLines, std::vector<std::string>{"Content-Type: application/x-www-form-urlencoded"});
    // With zero redirects allowed, a moved hub is reported rather than followed, as the next test
    // shows.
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
    // A 2xx answer (204 and 202 here) is Ok, with the first line of the trimmed body added when
    // there is one. A 3xx is an Error naming its Location, other statuses are Faults quoting the
    // hub's text without its line end, and a failed transfer is an Error with its message.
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
    // With the key under /diary/, only https URLs on blog.example's default port under /diary/ are
    // kept. The host compares without case, so the uppercase one stays, while the other host, the
    // port 8080 URL and the non-URL go.
    EXPECT_EQ(UrlsUnderKeyLocation(urls, "https://blog.example/diary/key.txt"),
              (std::vector<std::string>{"https://blog.example/diary/2026/12/post.html", "https://BLOG.example/diary/z.html"}));
    // A root key location also keeps about.html: the post, about.html and the uppercase-host URL
    // make 3.
    EXPECT_EQ(UrlsUnderKeyLocation(urls, "https://blog.example/key.txt").size(), 3u) << "the whole host from the root";
}

// A key location vouches for its scheme, host and port, and the pages in its folder.
TEST(IndexNow, AKeyLocationCoversItsSchemeHostAndFolder) {
    // Folders match on whole path segments after dot-segments are resolved: /blogger/ and /blog
    // without its slash are outside /blog/, /blog/../other is outside, and /other/../blog is
    // inside. Scheme and host compare without case, and :443 equals https's default port.
    struct Case {
        const char* keyLocation;
        const char* url;
        bool covered;
    } cases[] = {
        {"https://h.example/blog/KEY.txt", "https://h.example/blog/2026/post.html", true},
        {"https://h.example/blog/KEY.txt", "https://h.example/blog/", true},
        {"https://h.example/blog/KEY.txt", "http://h.example/blog/post.html", false},    // another scheme
        {"http://h.example/blog/KEY.txt", "https://h.example/blog/post.html", false},
        {"https://h.example/blog/KEY.txt", "https://h.example/other/post.html", false},  // another folder
        {"https://h.example/blog/KEY.txt", "https://h.example/blogger/post.html", false},
        {"https://h.example/blog/KEY.txt", "https://h.example/blog", false},             // the folder's parent
        {"https://h.example/blog/KEY.txt", "https://h.example/blog/../other/post.html", false},
        {"https://h.example/blog/KEY.txt", "https://h.example/other/../blog/post.html", true},
        {"https://h.example/blog/KEY.txt", "https://g.example/blog/post.html", false},   // another host
        {"https://h.example/blog/KEY.txt", "https://sub.h.example/blog/post.html", false},
        {"https://h.example/blog/KEY.txt", "https://H.EXAMPLE/blog/post.html", true},
        {"HTTPS://h.example/blog/KEY.txt", "https://h.example/blog/post.html", true},
        {"https://h.example/blog/KEY.txt", "https://h.example:443/blog/post.html", true},  // the default port
        {"https://h.example:8443/blog/KEY.txt", "https://h.example/blog/post.html", false},
        {"https://h.example/blog/KEY.txt", "https://h.example/blog/post.html?page=2#top", true},
        {"https://h.example/KEY.txt", "https://h.example/any/where.html", true},          // the root covers the host
        {"https://h.example/KEY.txt", "http://h.example/any/where.html", false},
        {"https://h.example/blog/KEY.txt", "/blog/post.html", false},                     // not absolute
        {"https://h.example/blog/KEY.txt", "ftp://h.example/blog/post.html", false},
        {"not a url", "https://h.example/blog/post.html", false},
        {"", "https://h.example/blog/post.html", false},
    };
    for (const Case& c : cases) {
        // Each URL is checked through the scope object and through KeyLocationCoversAny, paired
        // there with a z.example URL that no case's key location covers, so the answer rests on
        // the case's URL alone.
        EXPECT_EQ(KeyLocationScope(c.keyLocation).Covers(c.url), c.covered) << c.keyLocation << " " << c.url;
        EXPECT_EQ(KeyLocationCoversAny({"https://z.example/", c.url}, c.keyLocation), c.covered) << c.url;
    }
    // An empty list covers nothing, even under a root key location.
    EXPECT_FALSE(KeyLocationCoversAny({}, "https://h.example/KEY.txt"));
}

// A submission carries at most 10,000 URLs; the others are left for the next one.
TEST(IndexNow, ABatchHoldsTenThousandUrlsAndLeavesTheRest) {
    // Builds n distinct URLs numbered from 0, so the single leftover of a 10,001-URL list is the
    // one numbered 10000.
    auto urls = [](std::size_t n) {
        std::vector<std::string> list;
        for (std::size_t i = 0; i < n; ++i) list.push_back("https://h.example/p/" + std::to_string(i));
        return list;
    };
    // Exactly the limit fits in one batch, with nothing left over.
    const IndexNowBatch full = NextIndexNowBatch(urls(kIndexNowMaxUrls));
    EXPECT_EQ(full.urls, urls(kIndexNowMaxUrls));
    EXPECT_TRUE(full.left.empty());
    const IndexNowBatch over = NextIndexNowBatch(urls(kIndexNowMaxUrls + 1));
    EXPECT_EQ(over.urls, urls(kIndexNowMaxUrls)) << "the first ones, in their order";
    EXPECT_EQ(over.left, std::vector<std::string>{"https://h.example/p/10000"});
    EXPECT_EQ(kIndexNowMaxUrls, 10000u);
}

TEST(IndexNow, TheKeyFileMustAnswerTheKeyAndAFailureSaysWhatToPublishWhere) {
    const std::string key = "k3y-k3y-k3y", where = "https://blog.example/k3y-k3y-k3y.txt";
    EXPECT_TRUE(JudgeKeyFile(Answered(200), key, key, where, kSubject).ok);
    // Only a trailing line end is allowed; a trailing space makes WrongContent, as a case below
    // shows.
    EXPECT_TRUE(JudgeKeyFile(Answered(200), key + "\r\n", key, where, kSubject).ok) << "a trailing line end is allowed";
    EXPECT_EQ(JudgeKeyFile(Answered(200), key, key, where, kSubject).problem, KeyFileProblem::None);
    struct Case {
        HttpOutcome outcome;
        std::string body;
        KeyFileProblem problem;
    };
    // Whatever the cause of a failure (missing file, wrong text or unreachable host), its detail
    // must still say what to publish and where.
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
    // The batch's host is the bare host name, with no scheme or path.
    EXPECT_EQ(batch["host"], "blog.example");
    EXPECT_EQ(batch["key"], "k3y-k3y-k3y");
    EXPECT_EQ(batch["keyLocation"], "https://blog.example/k3y-k3y-k3y.txt");
    // The URLs go in as given and come back unchanged when the body is parsed, including the
    // non-ASCII one.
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
        // The 2 is the number of URLs sent, which the 200 answer's detail reports.
        const Submission s = JudgeSubmission(c.outcome, "", 2, kSubject, now);
        // Only 200 and 202 count as taken, and only 403 marks the key as refused. A 429 sets
        // waitUntil from Retry-After: 120 gives now + 120, and the first date gives now + 7200,
        // two hours on. The later date is cut to now + kLongestIndexNowWait, and a 429 without the
        // header waits kIndexNowDefaultWait.
        SCOPED_TRACE(s.result.detail);
        EXPECT_EQ(s.result.kind, TargetKind::IndexNow);
        EXPECT_EQ(s.result.status, c.status);
        EXPECT_EQ(s.taken, c.taken);
        EXPECT_EQ(s.keyRefused, c.keyRefused);
        EXPECT_EQ(s.waitUntil, c.waitUntil);
        EXPECT_NE(s.result.detail.find(c.says), std::string::npos);
    }
}

// Retry-After is taken up to a day, however far it names: seconds past it (even too many
// for a number) and dates past it wait a day; what cannot be read waits ten minutes.
TEST(IndexNow, RetryAfterSaturatesAtADay) {
    const std::time_t now = 1'800'000'000;  // 2027-01-15T08:00:00Z
    const std::time_t day = kLongestIndexNowWait;
    struct Case {
        std::string retryAfter;
        std::time_t waitUntil;
    } cases[] = {
        {"0", now},
        {"86399", now + 86399},
        {"86400", now + day},
        {"86401", now + day},
        {"9223372036854775807", now + day},
        {"9223372036854775808", now + day},
        {"999999999999999999999999", now + day},
        {"Sat, 16 Jan 2027 08:00:00 GMT", now + day},  // a day ahead
        {"Sat, 16 Jan 2027 08:00:01 GMT", now + day},  // a second past
        {"Fri, 15 Jan 2027 09:00:00 GMT", now + 3600},
        {"Fri, 15 Jan 2027 07:00:00 GMT", now},  // already past
        {"-5", now + kIndexNowDefaultWait},
        {"12.5", now + kIndexNowDefaultWait},
        {"soon", now + kIndexNowDefaultWait},
    };
    EXPECT_EQ(day, 86400);
    // Seconds must be a plain whole number with no sign or fraction. From 86400 up they are capped
    // at a day, even past the largest 64-bit signed integer. A date counts as its distance from
    // now, floored at zero and capped at a day, so a date already past waits nothing.
    for (const Case& c : cases) {
        const Submission s = JudgeSubmission(Answered(429, {"Retry-After: " + c.retryAfter}), "", 1, kSubject, now);
        EXPECT_EQ(s.waitUntil, c.waitUntil) << c.retryAfter;
        // Whatever Retry-After says, a 429 stays a Fault.
        EXPECT_EQ(s.result.status, PingStatus::Fault);
    }
}

}  // namespace
}  // namespace corvalle
