// The exit status an unattended run ends with, from what each kind of target answered on
// 127.0.0.1: 0 when all went well, 75 when every failure may pass by itself (no
// connection, a time-out, HTTP 5xx or 429), 1 when one is there to stay (an XML-RPC
// fault, flerror true, any other HTTP error).
#include "blog_sender.h"
#include "indexnow_key.h"
#include "run_tally.h"
#include "support/loopback_server.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvalle {
namespace {

using test::LoopbackServer;

constexpr std::int64_t kNow = 1'800'000'000;  // 2027-01-15T08:00:00Z
constexpr const char* kKey = "corvalle-test-key";

const std::string kOkAnswer =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>flerror</name>"
    "<value><boolean>0</boolean></value></member></struct></value></param></params></methodResponse>";
const std::string kFlerrorAnswer =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>flerror</name>"
    "<value><boolean>1</boolean></value></member><member><name>message</name><value>no</value></member>"
    "</struct></value></param></params></methodResponse>";
const std::string kFaultAnswer =
    "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>faultCode</name><value><int>-32601"
    "</int></value></member><member><name>faultString</name><value>no such method</value></member></struct>"
    "</value></fault></methodResponse>";

enum class Kind { Server, Hub, IndexNow };

const char* Name(Kind kind) {
    switch (kind) {
        case Kind::Server: return "ping server";
        case Kind::Hub: return "hub";
        case Kind::IndexNow: break;
    }
    return "IndexNow";
}

// A blog at `origin` announced to the one target of `kind` there, and nothing else.
BlogReport SendTo(Kind kind, const std::string& origin, const SendOptions& options = {}) {
    auto at = [&](const std::string& path) { return origin + path; };
    BlogToSend blog = Blog(at("/blog/"), "Blog");
    blog.now = kNow;
    std::vector<std::string> servers;
    if (kind == Kind::Server) {
        servers.push_back(at("/RPC2"));  // no feed: the classic ping alone
    } else {
        blog.entry.feed = at("/blog/feed.xml");
        blog.entry.feedSource = FeedSource::Set;
        FeedFetch read;  // read before: nothing to fetch here
        const std::string link = at("/blog/1");
        // Days old, so IndexNow takes its page as there and asks nothing else of the server.
        read.feed.items.push_back({link, link, kNow - kGiveUpPageSeconds - 3600});
        if (kind == Kind::Hub) read.feed.hubs.push_back(at("/hub"));
        blog.feedRead = read;
    }
    if (kind == Kind::IndexNow) {
        blog.entry.indexNowKey = kKey;
        blog.entry.state["indexnow"]["checked"] = IndexNowKeyLocation(blog.site, kKey, "");  // no key file fetch
        blog.settings.indexNowEndpoint = at("/indexnow");
    }
    BlogSender sender;
    return sender.Send(PingServers(servers), blog, options, nullptr);
}

std::string Origin(const LoopbackServer& server) { return "http://127.0.0.1:" + std::to_string(server.port()); }

int ExitStatusOf(const std::vector<PingResult>& results) {
    RunTally tally;
    for (const PingResult& r : results) tally.Add(r);
    return tally.ExitStatus();
}

// Each answer means the same for every kind of target: a 429 or 5xx may pass, another
// 4xx will not.
TEST(ExitStatus, EachKindOfTargetsHttpAnswerGivesItsStatus) {
    struct Case {
        int http;
        int exitStatus;
    } cases[] = {{429, 75}, {500, 75}, {503, 75}, {599, 75}, {400, 1}, {404, 1}, {422, 1}, {428, 1}, {499, 1}, {600, 1}};
    for (const Kind kind : {Kind::Server, Kind::Hub, Kind::IndexNow}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(kind)) + " answers HTTP " + std::to_string(c.http));
            test::WorkDir dir;
            LoopbackServer server;
            server.RespondBody("busy", c.http, "text/plain");
            const BlogReport report = SendTo(kind, Origin(server));
            ASSERT_EQ(report.results.size(), 1u);
            EXPECT_NE(report.results[0].status, PingStatus::Ok);
            EXPECT_EQ(report.results[0].httpStatus, c.http) << report.results[0].detail;
            EXPECT_EQ(ExitStatusOf(report.results), c.exitStatus) << report.results[0].detail;
        }
    }
}

TEST(ExitStatus, EachKindOfTargetTakingTheBlogExitsZero) {
    struct Case {
        Kind kind;
        int http;
        std::string body;
    } cases[] = {{Kind::Server, 200, kOkAnswer}, {Kind::Hub, 204, ""}, {Kind::IndexNow, 200, ""}, {Kind::IndexNow, 202, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.kind));
        test::WorkDir dir;
        LoopbackServer server;
        server.RespondBody(c.body, c.http, c.kind == Kind::Server ? "text/xml" : "text/plain");
        const BlogReport report = SendTo(c.kind, Origin(server));
        ASSERT_EQ(report.results.size(), 1u);
        EXPECT_EQ(report.results[0].status, PingStatus::Ok) << report.results[0].detail;
        EXPECT_EQ(ExitStatusOf(report.results), 0);
    }
}

// A server's own refusal stays; an exchange that got no answer at all may pass.
TEST(ExitStatus, ARefusalIsPermanentAndNoAnswerIsTransient) {
    struct Answered {
        const char* what;
        std::string body;
    } refusals[] = {{"an XML-RPC fault", kFaultAnswer}, {"flerror true", kFlerrorAnswer}, {"no XML-RPC answer", "<html>hi</html>"}};
    for (const Answered& a : refusals) {
        SCOPED_TRACE(a.what);
        test::WorkDir dir;
        LoopbackServer server;
        server.RespondBody(a.body);
        const BlogReport report = SendTo(Kind::Server, Origin(server));
        ASSERT_EQ(report.results.size(), 1u);
        EXPECT_EQ(report.results[0].status, PingStatus::Fault) << report.results[0].detail;
        EXPECT_EQ(ExitStatusOf(report.results), 1) << report.results[0].detail;
    }
    test::WorkDir dir;
    std::string gone;
    {
        LoopbackServer stopped;
        gone = Origin(stopped);
    }
    for (const Kind kind : {Kind::Server, Kind::Hub, Kind::IndexNow}) {
        SCOPED_TRACE(Name(kind));
        const BlogReport refused = SendTo(kind, gone);
        ASSERT_EQ(refused.results.size(), 1u);
        EXPECT_EQ(refused.results[0].status, PingStatus::Error);
        ASSERT_TRUE(refused.results[0].failure);
        EXPECT_EQ(refused.results[0].failure->code, FailureCode::Refused) << refused.results[0].detail;
        EXPECT_EQ(ExitStatusOf(refused.results), 75) << "a refused connection may pass";

        // A server that reads the blog and never answers, within a run's limit of a second.
        LoopbackServer silent;
        silent.SetMode(LoopbackServer::Mode::Silent);
        SendOptions options;
        options.timeLimit = RunTimeLimit{1L};
        const BlogReport timedOut = SendTo(kind, Origin(silent), options);
        ASSERT_EQ(timedOut.results.size(), 1u);
        EXPECT_EQ(timedOut.results[0].status, PingStatus::Error);
        ASSERT_TRUE(timedOut.results[0].failure);
        EXPECT_EQ(timedOut.results[0].failure->code, FailureCode::Timeout) << timedOut.results[0].detail;
        EXPECT_EQ(ExitStatusOf(timedOut.results), 75) << "a time-out may pass";
    }
}

// One failure there to stay makes the run's 1, whatever passes by itself beside it; only
// when every failure may pass is it 75.
TEST(ExitStatus, OnePermanentFailureOutweighsAnyTransientOnes) {
    struct Case {
        std::vector<int> answers;  // one ping server each
        int exitStatus;
    } cases[] = {
        {{200, 200}, 0}, {{200, 503}, 75}, {{503, 429}, 75}, {{503, 404}, 1}, {{404, 200}, 1}, {{404, 403}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.answers));
        test::WorkDir dir;
        std::vector<std::unique_ptr<LoopbackServer>> servers;
        std::vector<std::string> urls;
        for (const int http : c.answers) {
            servers.push_back(std::make_unique<LoopbackServer>());
            servers.back()->RespondBody(http == 200 ? kOkAnswer : "down", http, http == 200 ? "text/xml" : "text/plain");
            urls.push_back(servers.back()->url("/RPC2"));
        }
        BlogSender sender;
        BlogToSend blog = Blog("http://blog.example/", "Blog");
        blog.now = kNow;
        const BlogReport report = sender.Send(PingServers(urls), blog, {}, nullptr);
        ASSERT_EQ(report.results.size(), c.answers.size());
        EXPECT_EQ(ExitStatusOf(report.results), c.exitStatus);
    }
}

}  // namespace
}  // namespace corvalle
