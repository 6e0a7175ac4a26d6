/*
 * Exercises SendPing and the HTTP layer beneath it against a loopback server that records each raw
 * request it receives. The SendPing tests check the exact XML-RPC body and header block, and how
 * site URLs are escaped in the body or passed through in the Referer. They also check that control
 * bytes and unparsable URLs stop a request before anything is sent, and how response bodies reach
 * the result string and the scratch file. ParseUrl is checked on its own, and the Exchange tests
 * set HttpRequest limits directly to cover header safety, timeouts, the body cap and the size of
 * the pieces handed to the sink.
 */
#include "http_client.h"
#include "folder.h"
#include "ping_request.h"
#include "response_capture.h"
#include "support/loopback_server.h"
#include "support/refused_port.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace corvalle {
namespace {

using test::LoopbackServer;
using test::ReadFile;
using test::RequestBody;
using test::RequestHead;

class SendPingTest : public test::InWorkDir {
protected:
    LoopbackServer server_;
    // Starts as "stale" so a test can see SendPing overwrite it, including with an empty string on
    // every failure path checked below.
    std::string result_ = "stale";

    // Expects exactly one recorded request; EXPECT rather than ASSERT lets the test continue, so
    // an empty string is returned when nothing arrived and front() is never called on an empty
    // vector.
    std::string OnlyRequest() {
        auto requests = server_.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? std::string() : requests.front();
    }
};

TEST_F(SendPingTest, SendsTheExactHeaderBlockAndBody) {
    server_.RespondBody("<ok/>");
    // The "/RPC2" path of the server URL becomes the request target, and the plus sign in the
    // title is sent literally rather than read as a space.
    ASSERT_TRUE(SendPing(kScratchFileName, server_.url("/RPC2"), "http://blog.example/", "My+Blog", result_));
    EXPECT_EQ(result_, "<ok/>");

    std::string raw = OnlyRequest();
    const std::string expectedBody =
        "<?xml version=\"1.0\"?>\r\n"
        "<methodCall>\r\n"
        "<methodName>weblogUpdates.ping</methodName>\r\n"
        "<params>\r\n"
        "<param><value><string>My+Blog</string></value></param>\r\n"
        "<param><value><string>http://blog.example/</string></value></param>\r\n"
        "</params>\r\n"
        "</methodCall>\r\n";
    EXPECT_EQ(RequestBody(raw), expectedBody);
    EXPECT_EQ(RequestBody(raw).size(), 216u + 7 + 20) << "216 + encoded title + site URL";

    // Host carries only the host, without the port that server_.url() includes, Referer is the
    // site URL as given, and the block ends with the Content-Length line.
    const std::string expectedHead =
        "POST /RPC2 HTTP/1.1\r\n"
        "Host: 127.0.0.1\r\n"
        "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; ja-JP; rv:1.7.5) Gecko/20041108 Firefox/1.0\r\n"
        "Accept: text/xml\r\n"
        "Accept-Charset: Shift_JIS,utf-8;q=0.7,*;q=0.7\r\n"
        "Content-type: text/xml\r\n"
        "Referer: http://blog.example/\r\n"
        "Content-Length: " + std::to_string(expectedBody.size()) + "\r\n";
    EXPECT_EQ(RequestHead(raw), expectedHead);
    EXPECT_EQ(BuildPingHeaderBlock("127.0.0.1", "http://blog.example/").size(), 206u + 9 + 20);
}

// With both fields empty only the 216 fixed bytes remain, and both string elements are still
// present, empty and in the same order.
TEST_F(SendPingTest, EmptyTitleAndSiteGiveTheBareBody) {
    ASSERT_TRUE(SendPing(kScratchFileName, server_.url("/"), "", "", result_));
    std::string body = RequestBody(OnlyRequest());
    EXPECT_EQ(body.size(), 216u);
    EXPECT_NE(body.find("<param><value><string></string></value></param>\r\n<param><value><string></string>"),
              std::string::npos);
}

// A URL with no path still gives the target "/", and the request only reaches the server if the
// explicit port from server_.port() is the one dialled.
TEST_F(SendPingTest, ServerWithoutPathGetsRootAndEveryPortIsHonoured) {
    ASSERT_TRUE(SendPing(kScratchFileName, "http://127.0.0.1:" + std::to_string(server_.port()), "s", "t", result_));
    EXPECT_EQ(OnlyRequest().rfind("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n", 0), 0u);
}

// The query string is kept verbatim in the request target, ampersands included.
TEST_F(SendPingTest, QueryGoesIntoTheRequestTarget) {
    ASSERT_TRUE(SendPing(kScratchFileName, server_.url("/ping?key=a&b=c"), "s", "t", result_));
    EXPECT_EQ(OnlyRequest().rfind("POST /ping?key=a&b=c HTTP/1.1\r\n", 0), 0u);
}

// Inside the XML string &, < and > become entities, while the Referer line carries the URL byte
// for byte.
TEST_F(SendPingTest, SiteUrlIsEscapedInTheBodyButNotInTheReferer) {
    const std::string site = "http://blog.example/?a=1&b=<2>";
    ASSERT_TRUE(SendPing(kScratchFileName, server_.url("/"), site, "t", result_));
    std::string raw = OnlyRequest();
    EXPECT_NE(RequestHead(raw).find("\r\nReferer: " + site + "\r\n"), std::string::npos);
    EXPECT_NE(RequestBody(raw).find("<string>http://blog.example/?a=1&amp;b=&lt;2&gt;</string>"), std::string::npos);
}

// The trailing bytes of this site URL are in the stored encoding: the body must carry them
// converted to UTF-8, while the Referer repeats the stored bytes unchanged.
TEST_F(SendPingTest, ShiftJisSiteUrlIsUtf8InTheBodyAndStoredBytesInTheReferer) {
    const std::string site = "http://blog.example/\x93\xFA";
    ASSERT_TRUE(SendPing(kScratchFileName, server_.url("/"), site, "t", result_));
    std::string raw = OnlyRequest();
    EXPECT_NE(RequestHead(raw).find("Referer: " + site + "\r\n"), std::string::npos);
    EXPECT_NE(RequestBody(raw).find("<string>http://blog.example/日</string>"), std::string::npos);
}

TEST_F(SendPingTest, ControlBytesInAHeaderValueAreNeverSent) {
    // CR LF, a lone LF and a tab each make SendPing return false with an empty result, and the
    // check runs before connecting, so the server records no request at all.
    for (const std::string site : {"http://a/\r\nX-Injected: 1", "http://a/\n", "a\tb"}) {
        EXPECT_FALSE(SendPing(kScratchFileName, server_.url("/"), site, "t", result_));
        EXPECT_EQ(result_, "");
    }
    EXPECT_EQ(server_.requestCount(), 0u);
}

// A 500 status still counts as a completed exchange here: SendPing returns true and the body, less
// its line feed, becomes the result.
TEST_F(SendPingTest, HttpErrorStatusStillCapturesTheBody) {
    server_.RespondBody("<fault>no</fault>\n", 500);
    EXPECT_TRUE(SendPing(kScratchFileName, server_.url("/"), "s", "t", result_));
    EXPECT_EQ(result_, "<fault>no</fault>");
}

// Only LF bytes leave the result: CR, NUL and 0x1A stay. The 5000-byte body passes whole, so any
// cap SendPing applies is at least 5000 bytes, unlike the 4096 set in BodyOverTheCapFails.
TEST_F(SendPingTest, ResponseBodiesLoseOnlyTheirLineFeeds) {
    struct Case {
        std::string body, result;
    } cases[] = {
        {"A\r\nB\n", "A\rB"},
        {"a\nb", "ab"},
        {"", ""},
        {std::string(5000, 'x'), std::string(5000, 'x')},
        {std::string("a\0b\x1A" "c\n", 6), std::string("a\0b\x1A" "c", 5)},
    };
    for (const Case& c : cases) {
        server_.RespondBody(c.body);
        EXPECT_TRUE(SendPing(kScratchFileName, server_.url("/"), "s", "t", result_));
        EXPECT_EQ(result_, c.result);
        // The file keeps the raw body, line feeds included, and each case replaces the previous
        // one.
        EXPECT_EQ(ReadFile(kScratchFileName), c.body) << "the scratch file holds the last body";
    }
}

// A refused connection returns false and empties the result without writing the scratch file, so
// the text written beforehand survives.
TEST_F(SendPingTest, RefusedConnectionIsASilentFalseAndLeavesTheScratchFile) {
    test::WriteFile(kScratchFileName, "previous");
    test::RefusedPort refusing;
    std::string url = refusing.url("/");
    EXPECT_FALSE(SendPing(kScratchFileName, url, "s", "t", result_));
    EXPECT_EQ(result_, "");
    EXPECT_EQ(ReadFile(kScratchFileName), "previous");

    // The same failure seen through SendPingWithOutcome names its cause as TransferError::Connect
    // and carries a non-empty message.
    HttpOutcome outcome = SendPingWithOutcome(kScratchFileName, url, "s", "t", result_);
    EXPECT_EQ(outcome.error, TransferError::Connect);
    EXPECT_FALSE(outcome.message.empty());
}

TEST_F(SendPingTest, UnparsableServerUrlFails) {
    // An empty string, text with spaces and a bare host with no scheme are all rejected, and the
    // result is emptied each time.
    for (const char* url : {"", "not a url", "127.0.0.1"}) {
        EXPECT_FALSE(SendPing(kScratchFileName, url, "s", "t", result_)) << url;
        EXPECT_EQ(result_, "");
    }
}

TEST_F(SendPingTest, HttpsIsAttemptedAsTlsNeverPlain) {
    // In Hangup mode the server records whatever bytes arrive and then closes, so the first
    // recorded bytes show whether the client opened TLS for the https URL instead of writing the
    // POST in the clear.
    server_.SetMode(LoopbackServer::Mode::Hangup);
    EXPECT_FALSE(SendPing(kScratchFileName, "https://127.0.0.1:" + std::to_string(server_.port()) + "/RPC2", "s", "t", result_));
    ASSERT_TRUE(server_.WaitForRequests(1));
    std::string raw = server_.requests().front();
    ASSERT_GE(raw.size(), 3u);
    EXPECT_EQ(raw[0], '\x16') << "a TLS handshake record starts the connection";
    EXPECT_EQ(raw.find("POST"), std::string::npos);
}

// The scheme, matched without regard to case, sets the default port: 80 for http and 443 for
// https. The host keeps its case, a missing path becomes "/", and the query stays part of the
// object. A string without a scheme is not parsed: host and object stay empty and the port reads
// 80.
TEST(ParseUrl, SplitsHostObjectAndPort) {
    struct Case {
        std::string url, host, object;
        int port;
        bool parsed;
    } cases[] = {
        {"http://rpc.example.jp/ping", "rpc.example.jp", "/ping", 80, true},
        {"http://rpc.example.jp:8080/a/b?c=d", "rpc.example.jp", "/a/b?c=d", 8080, true},
        {"https://rpc.example.jp/", "rpc.example.jp", "/", 443, true},
        {"http://rpc.example.jp", "rpc.example.jp", "/", 80, true},
        {"HTTP://Rpc.Example.JP/X", "Rpc.Example.JP", "/X", 80, true},
        {"rpc.example.jp/ping", "", "", 80, false},
        {"", "", "", 80, false},
    };
    for (const Case& c : cases) {
        UrlParts parts = ParseUrl(c.url);
        EXPECT_EQ(parts.parsed, c.parsed) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.object, c.object) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
    }
}

// Both the single Exchange and ParallelExchanges with two workers refuse a header line holding CR
// LF with UnsafeHeader, and neither connects.
TEST(Exchange, AHeaderLineWithALineBreakIsNeverSent) {
    LoopbackServer server;
    HttpRequest request;
    request.url = server.url("/");
    request.headerLines = {"X-Note: one\r\nX-Injected: two"};
    EXPECT_EQ(Exchange(request, [](std::string_view) { return true; }).error, TransferError::UnsafeHeader);
    ParallelExchanges engine(2);
    EXPECT_EQ(engine.Run({request}).at(0).outcome.error, TransferError::UnsafeHeader);
    EXPECT_EQ(server.requestCount(), 0u);
}

// The Silent server accepts the connection but never answers; with a one-second total timeout the
// exchange must end as Timeout, and the ten-second bound only guards against a hang.
TEST(Exchange, ServerThatNeverAnswersFailsWithinTheBound) {
    LoopbackServer server;
    server.SetMode(LoopbackServer::Mode::Silent);
    HttpRequest request;
    request.url = server.url("/");
    request.limits = {.connectTimeoutSeconds = 1, .totalTimeoutSeconds = 1};
    auto start = std::chrono::steady_clock::now();
    HttpOutcome outcome = Exchange(request, [](std::string_view) { return true; });
    EXPECT_EQ(outcome.error, TransferError::Timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The 4096-byte cap is written in KiB in the message, so it reads as "4 KiB".
TEST(Exchange, BodyOverTheCapFails) {
    LoopbackServer server;
    server.RespondBody(std::string(5000, 'x'));
    HttpRequest request;
    request.url = server.url("/");
    request.limits = {.connectTimeoutSeconds = 5, .totalTimeoutSeconds = 5, .maxBodyBytes = 4096};
    HttpOutcome outcome = Exchange(request, [](std::string_view) { return true; });
    EXPECT_EQ(outcome.error, TransferError::BodyTooLarge);
    EXPECT_EQ(outcome.message, "response body larger than 4 KiB");
}

// The 5000-byte body reaches the sink in pieces that sum to 5000 with none over 1024 bytes, which
// takes at least five calls.
TEST(Exchange, SinkGetsPiecesOfAtMost1024Bytes) {
    LoopbackServer server;
    server.RespondBody(std::string(5000, 'y'));
    HttpRequest request;
    request.url = server.url("/");
    std::size_t total = 0, largest = 0;
    HttpOutcome outcome = Exchange(request, [&](std::string_view piece) {
        total += piece.size();
        largest = std::max(largest, piece.size());
        return true;
    });
    EXPECT_TRUE(outcome.completed());
    EXPECT_EQ(total, 5000u);
    EXPECT_LE(largest, 1024u);
}

}  // namespace
}  // namespace corvalle
