/*
 * Tests of FetchPage, which fetches a URL and hands back its body with line feeds removed, while
 * the scratch file keeps the bytes exactly as they were received. result_ starts as "stale", so
 * each check also shows that the result is overwritten, and emptied on failure.
 * FetchPageWithOutcome tells the kind of failure: a refused connection and a URL that cannot be
 * opened are kept apart.
 */
#include "page_fetch.h"
#include "folder.h"
#include "response_capture.h"
#include "support/loopback_server.h"
#include "support/refused_port.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

using test::LoopbackServer;

class FetchPageTest : public test::InWorkDir {
protected:
    LoopbackServer server_;
    std::string result_ = "stale";
};

// Only LF is dropped and CR is kept, so "a\r\nb\r\n" comes back as "a\rb\r".
TEST_F(FetchPageTest, BodiesComeBackWithoutLineFeeds) {
    struct Case {
        std::string body, result;
    } cases[] = {
        {"a\nb\n", "ab"},
        {"a\r\nb\r\n", "a\rb\r"},
        {"a\nb", "ab"},
        {"", ""},
        {std::string(5000, 'p'), std::string(5000, 'p')},
    };
    for (const Case& c : cases) {
        server_.RespondBody(c.body, 200, "text/html");
        EXPECT_TRUE(FetchPage(kScratchFileName, server_.url("/page"), result_));
        EXPECT_EQ(result_, c.result);
        EXPECT_TRUE(std::filesystem::exists(kScratchFileName));
        EXPECT_EQ(test::ReadFile(kScratchFileName), c.body);
    }
}

TEST_F(FetchPageTest, SendsAGetWithTheClientIdentityAndNoCache) {
    ASSERT_TRUE(FetchPage(kScratchFileName, server_.url("/search?q=a&start=0"), result_));
    std::string raw = server_.requests().at(0);
    // rfind at position 0 returning 0 checks that the request begins with this line.
    EXPECT_EQ(raw.rfind("GET /search?q=a&start=0 HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(raw.find("\r\nUser-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; ja-JP; rv:1.7.5) Gecko/20041108 Firefox/1.0\r\n"),
              std::string::npos);
    EXPECT_NE(raw.find("\r\nCache-Control: no-cache\r\n"), std::string::npos);
}

TEST_F(FetchPageTest, ErrorPageIsReturnedWithTrue) {
    server_.RespondBody("not here\n", 404, "text/html");
    // An HTTP error status still counts as a fetch; its body is the result.
    EXPECT_TRUE(FetchPage(kScratchFileName, server_.url("/missing"), result_));
    EXPECT_EQ(result_, "not here");
}

TEST_F(FetchPageTest, FollowsRedirectsUpToFive) {
    const std::string hop = "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // Queued responses are served in order, so five redirects and then the 200 take six requests.
    for (int i = 0; i < 5; ++i) server_.QueueResponse(hop);
    server_.QueueResponse(LoopbackServer::Http(200, "arrived"));
    EXPECT_TRUE(FetchPage(kScratchFileName, server_.url("/start"), result_));
    EXPECT_EQ(result_, "arrived");

    // A sixth redirect passes the limit: the fetch fails and the result is emptied.
    for (int i = 0; i < 6; ++i) server_.QueueResponse(hop);
    EXPECT_FALSE(FetchPage(kScratchFileName, server_.url("/start"), result_));
    EXPECT_EQ(result_, "");
}

TEST_F(FetchPageTest, UnreachableHostIsASilentFalse) {
    test::RefusedPort refusing;
    const std::string url = refusing.url("/");
    HttpOutcome outcome = FetchPageWithOutcome(kScratchFileName, url, result_);
    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.error, TransferError::Connect);
    // A refused connection is a Connect error, and its message lacks kOpenUrlError.
    EXPECT_EQ(outcome.message.find(kOpenUrlError), std::string::npos) << "only a URL that cannot be opened says so";
    EXPECT_EQ(result_, "");
}

TEST_F(FetchPageTest, UrlThatCannotBeOpenedIsToldAsOpenUrlError) {
    // Unsupported schemes and text without any scheme are BadUrl, and their message begins with
    // kOpenUrlError.
    for (const char* url : {"ftp://127.0.0.1/feed", "gopher://x/", "no scheme at all"}) {
        HttpOutcome outcome = FetchPageWithOutcome(kScratchFileName, url, result_);
        EXPECT_EQ(outcome.error, TransferError::BadUrl) << url;
        EXPECT_EQ(outcome.message.rfind(kOpenUrlError, 0), 0u) << url << ": " << outcome.message;
        EXPECT_EQ(result_, "");
    }
}

}  // namespace
}  // namespace corvalle
