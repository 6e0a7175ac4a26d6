// The parallel runner sends plain-HTTP pings over sockets of its own: the servers must
// see the very bytes libcurl sends, and every answer must end the way it ends through
// libcurl. Each case runs through both engines and the two are compared.
#include "http_client.h"
#include "plain_exchange.h"
#include "ping_request.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace corvalle {
namespace {

using test::LoopbackServer;
using Engines = ParallelExchanges::Engines;

ExchangeResult RunOne(const HttpRequest& request, Engines engines) {
    ParallelExchanges exchanges(4, engines);
    return exchanges.Run({request})[0];
}

HttpRequest Ping(const std::string& serverUrl, const std::string& site = "http://blog.example/") {
    PingRequest ping = MakePingRequest(serverUrl, site, "title");
    EXPECT_TRUE(ping.request.has_value());
    return *ping.request;
}

TEST(PlainExchangeTest, ServersSeeTheSameBytesAsFromLibcurl) {
    LoopbackServer server;
    server.Respond(LoopbackServer::Http(200, "<methodResponse/>"));
    const std::string base = server.url("");
    struct Case {
        const char* name;
        HttpRequest request;
    } cases[] = {
        {"a ping", Ping(base + "/RPC2")},
        {"an empty site URL (an empty Referer)", Ping(base + "/RPC2", "")},
        {"a path with a query", Ping(base + "/xmlrpc.php?ping=1&x=%20y")},
        {"no path", Ping(base)},
        {"localhost by name", Ping("http://localhost:" + std::to_string(server.port()) + "/RPC2")},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(PlainRouteFor(c.request)) << c.name << ": goes over our own socket";
        ASSERT_TRUE(RunOne(c.request, Engines::LibcurlOnly).outcome) << c.name;
        ASSERT_TRUE(RunOne(c.request, Engines::Fastest).outcome) << c.name;
        const std::vector<std::string> seen = server.requests();
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen[seen.size() - 1], seen[seen.size() - 2]) << c.name;
    }
}

TEST(PlainExchangeTest, EveryAnswerEndsAsItDoesThroughLibcurl) {
    static constexpr char kGzipAnswer[] = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\n\x1f\x8b\x08\x00";
    const std::string big(3000, 'b');
    struct Case {
        const char* name;
        std::string answer;
        LoopbackServer::Mode mode = LoopbackServer::Mode::Respond;
    } cases[] = {
        {"sized", "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: 5\r\n\r\nhello"},
        {"chunked with trailers",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\na\r\n, world!!!\r\n0\r\nX-T: 1\r\n\r\n"},
        {"ended by the close", "HTTP/1.0 200 OK\r\nContent-Type:text/plain  \r\n\r\n" + big},
        {"an interim 100 first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
        {"no content", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"},
        {"a redirect is not followed", "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 3\r\n\r\nbye"},
        {"a server error", "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nfail"},
        {"no reason phrase", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx"},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Type: text/xml\nContent-Length: 3\n\nabc"},
        {"gzip kept as sent", std::string(kGzipAnswer, sizeof kGzipAnswer - 1)},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this"},
        {"cut inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc"},
        {"a broken chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n"},
        {"body over its cap, sized", "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + std::string(2000, 'x')},
        {"body over its cap, chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7d0\r\n" + std::string(2000, 'x') + "\r\n0\r\n\r\n"},
        {"body over its cap, unsized", "HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'x')},
        {"nothing at all", "", LoopbackServer::Mode::Hangup},
        {"no status line", "hello there\r\n"},
        {"closed inside the headers", "HTTP/1.1 200 OK\r\nContent-Le"},
        {"closed inside the status line", "HTTP/1.1 20"},
        {"version 2", "HTTP/2 200\r\nContent-Length: 1\r\n\r\nx"},
        {"version 3", "HTTP/3 200\r\nContent-Length: 1\r\n\r\nx"},
        {"version 1.2", "HTTP/1.2 200 OK\r\nContent-Length: 1\r\n\r\nx"},
        {"a two-digit status", "HTTP/1.1 20 OK\r\nContent-Length: 1\r\n\r\nx"},
        {"a bad Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\nx"},
        {"endless headers", "HTTP/1.1 200 OK\r\n", LoopbackServer::Mode::Endless},
        {"endless trailers", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n",
         LoopbackServer::Mode::Endless},
    };
    for (const Case& c : cases) {
        LoopbackServer server;
        server.SetMode(c.mode);
        server.Respond(c.answer);
        HttpRequest request = Ping(server.url("/RPC2"));
        request.limits.maxBodyBytes = 1000;
        const ExchangeResult viaCurl = RunOne(request, Engines::LibcurlOnly);
        const ExchangeResult ours = RunOne(request, Engines::Fastest);
        EXPECT_EQ(ours.outcome.error, viaCurl.outcome.error) << c.name << ": " << ours.outcome.message << " / " << viaCurl.outcome.message;
        EXPECT_EQ(ours.outcome.status, viaCurl.outcome.status) << c.name;
        EXPECT_EQ(ours.outcome.contentType, viaCurl.outcome.contentType) << c.name;
        if (viaCurl.outcome) {
            EXPECT_EQ(ours.body, viaCurl.body) << c.name;
        }
        EXPECT_EQ(server.requestCount(), 2u) << c.name << ": one request each";
    }
}

TEST(PlainExchangeTest, EveryWaitIsBoundedAndEveryFailureNamed) {
    LoopbackServer silent;
    silent.SetMode(LoopbackServer::Mode::Silent);
    HttpRequest quiet = Ping(silent.url("/RPC2"));
    quiet.limits.totalTimeoutSeconds = 1;
    const ExchangeResult timedOut = RunOne(quiet, Engines::Fastest);
    EXPECT_EQ(timedOut.outcome.error, TransferError::Timeout);
    EXPECT_NE(timedOut.outcome.message.find("timed out after"), std::string::npos) << timedOut.outcome.message;

    int closedPort;
    {
        LoopbackServer gone;
        closedPort = gone.port();
    }
    const ExchangeResult refused = RunOne(Ping("http://127.0.0.1:" + std::to_string(closedPort) + "/"), Engines::Fastest);
    EXPECT_EQ(refused.outcome.error, TransferError::Connect);
    EXPECT_NE(refused.outcome.message.find("Couldn't connect to server"), std::string::npos) << refused.outcome.message;

    // A name no resolver knows; a machine whose resolver does not answer at all ends at
    // the connect bound instead.
    HttpRequest nowhere = Ping("http://no-such-host.invalid/RPC2");
    nowhere.limits.connectTimeoutSeconds = 2;
    const ExchangeResult unknown = RunOne(nowhere, Engines::Fastest);
    if (unknown.outcome.error == TransferError::Timeout) {
        EXPECT_EQ(unknown.outcome.message.rfind("Resolving timed out after", 0), 0u) << unknown.outcome.message;
    } else {
        EXPECT_EQ(unknown.outcome.error, TransferError::Connect);
        EXPECT_EQ(unknown.outcome.message, "Could not resolve host: no-such-host.invalid");
    }

    std::atomic<bool> cancel{true};
    HttpRequest cancelled = Ping(silent.url("/RPC2"));
    cancelled.cancel = &cancel;
    EXPECT_EQ(RunOne(cancelled, Engines::Fastest).outcome.error, TransferError::Cancelled);
}

TEST(PlainExchangeTest, OnlyRequestsLibcurlWouldSendAsIsGoOverOurOwnSockets) {
    const HttpRequest ping = Ping("http://rpc.example:8080/RPC2");
    EXPECT_TRUE(PlainRouteFor(ping));
    auto changed = [&](auto change) {
        HttpRequest r = ping;
        change(r);
        return r;
    };
    struct Case {
        const char* name;
        HttpRequest request;
    } cases[] = {
        {"https", Ping("https://rpc.example/RPC2")},
        {"a GET", changed([](HttpRequest& r) { r.post = false; })},
        {"redirects followed", changed([](HttpRequest& r) { r.limits.maxRedirects = 5; })},
        {"no Host line of its own", changed([](HttpRequest& r) { r.headerLines.erase(r.headerLines.begin()); })},
        {"a header taken away", changed([](HttpRequest& r) { r.headerLines.push_back("Accept-Encoding:"); })},
        {"a fragment", changed([](HttpRequest& r) { r.url += "#top"; })},
        {"a space in the path", changed([](HttpRequest& r) { r.url = "http://rpc.example:8080/a b"; })},
        {"a non-ASCII host", changed([](HttpRequest& r) { r.url = "http://r\xC3\xA9sum\xC3\xA9.example:80/"; })},
        {"user info", changed([](HttpRequest& r) { r.url = "http://user@rpc.example:80/"; })},
    };
    for (const Case& c : cases) EXPECT_FALSE(PlainRouteFor(c.request)) << c.name;
}

TEST(PlainExchangeTest, AConfiguredProxyIsStillUsed) {
    LoopbackServer proxy;
    proxy.Respond(LoopbackServer::Http(200, "<methodResponse/>"));
    const char* before = std::getenv("http_proxy");
    const std::string saved = before ? before : "";
    ::setenv("http_proxy", proxy.url("").c_str(), 1);
    const ExchangeResult result = RunOne(Ping("http://rpc.example.invalid/RPC2"), Engines::Fastest);
    if (before)
        ::setenv("http_proxy", saved.c_str(), 1);
    else
        ::unsetenv("http_proxy");
    ASSERT_TRUE(result.outcome) << result.outcome.message;
    ASSERT_EQ(proxy.requestCount(), 1u);
    EXPECT_EQ(proxy.requests()[0].rfind("POST http://rpc.example.invalid/RPC2 HTTP/1.1\r\n", 0), 0u)
        << proxy.requests()[0].substr(0, 80);
}

}  // namespace
}  // namespace corvalle
