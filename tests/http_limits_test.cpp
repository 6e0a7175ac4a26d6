// The caps on an answer at their value and one byte past it: at the cap the exchange
// completes with every byte, one byte more ends it as a failure that names the cap.
//
// Each way of making an exchange is one row of an entry-point table, so a new one (a
// sender built on ParallelExchanges, say) is one more row: a lambda that makes the
// exchange of an HttpRequest and returns its outcome and the body it received.
#include "blog_sender.h"
#include "folder.h"
#include "http_caps.h"
#include "http_client.h"
#include "page_fetch.h"
#include "ping_request.h"
#include "support/loopback_server.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvalle {
namespace {

using test::LoopbackServer;

struct Received {
    HttpOutcome outcome;
    std::string body;
};

struct EntryPoint {
    const char* name;
    std::function<Received(const HttpRequest&)> send;
};

Received ThroughExchange(const HttpRequest& request) {
    Received got;
    got.outcome = Exchange(request, [&](std::string_view piece) {
        got.body.append(piece);
        return true;
    });
    return got;
}

Received ThroughParallelExchanges(const HttpRequest& request) {
    ParallelExchanges engine(4);
    std::vector<ExchangeResult> results = engine.Run({request});
    return {std::move(results.at(0).outcome), std::move(results.at(0).body)};
}

// The engines: they honour the caps the request names.
const EntryPoint kEngines[] = {
    {"Exchange", ThroughExchange},
    {"ParallelExchanges", ThroughParallelExchanges},
};

// The engines and the program's own exchanges, which always use the default caps.
const EntryPoint kDefaultPaths[] = {
    kEngines[0],
    kEngines[1],
    {"send", [](const HttpRequest& request) {
         Received got;
         got.outcome = SendPingWithOutcome(kScratchFileName, request.url, "http://blog.example/", "t", got.body);
         return got;
     }},
    {"page fetch", [](const HttpRequest& request) {
         Received got;
         got.outcome = FetchPageWithOutcome(kScratchFileName, request.url, got.body);
         return got;
     }},
};

// Header lines "X-Pad: ppp...\r\n" that together take exactly `bytes` bytes (0 or 10 and more).
std::string PadLines(std::size_t bytes) {
    const std::string name = "X-Pad: ";
    std::string lines;
    while (bytes > 0) {
        std::size_t line = std::min<std::size_t>(bytes, 1000);
        if (bytes - line > 0 && bytes - line < 10) line -= 10;  // leave room for one more line
        lines += name + std::string(line - name.size() - 2, 'p') + "\r\n";
        bytes -= line;
    }
    return lines;
}

struct HeaderShape {
    const char* name;
    // A whole answer whose header lines take exactly `bytes` bytes as libcurl hands them
    // to the header callback: status lines, header and trailer lines and the blank line
    // that ends each header block, CR LF included. The body is "hello".
    std::function<std::string(std::size_t bytes)> answer;
};

const HeaderShape kHeaderShapes[] = {
    {"headers",
     [](std::size_t bytes) {
         const std::string start = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n";
         return start + PadLines(bytes - start.size() - 2) + "\r\n" + "hello";
     }},
    {"an interim 100 answer, then headers",
     [](std::size_t bytes) {
         const std::string start = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n";
         return start + PadLines(bytes - start.size() - 2) + "\r\n" + "hello";
     }},
    {"headers and trailers",
     [](std::size_t bytes) {
         const std::string start = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n";
         const std::string head = start + PadLines(1000) + "\r\n";
         // The trailers' lines count like headers; libcurl keeps the blank line after them.
         return head + "5\r\nhello\r\n0\r\n" + PadLines(bytes - head.size()) + "\r\n";
     }},
};

class HttpLimitsTest : public test::InWorkDir {
protected:
    LoopbackServer server_;

    HttpRequest Request(HttpLimits limits) const {
        HttpRequest request;
        request.url = server_.url("/");
        request.limits = limits;
        return request;
    }
};

TEST_F(HttpLimitsTest, HeadersUpToSixtyFourKibibytesPassAndOneByteMoreFails) {
    const std::size_t cap = 64 * 1024;
    ASSERT_EQ(HttpLimits{}.maxHeaderBytes, static_cast<std::int64_t>(cap));
    for (const HeaderShape& shape : kHeaderShapes) {
        for (const EntryPoint& entry : kDefaultPaths) {
            SCOPED_TRACE(std::string(shape.name) + " through " + entry.name);
            server_.Respond(shape.answer(cap));
            Received atCap = entry.send(Request(HttpLimits{}));
            EXPECT_TRUE(atCap.outcome) << atCap.outcome.message;
            EXPECT_EQ(atCap.outcome.status, 200);
            EXPECT_EQ(atCap.body, "hello");

            server_.Respond(shape.answer(cap + 1));
            Received past = entry.send(Request(HttpLimits{}));
            EXPECT_EQ(past.outcome.error, TransferError::HeadersTooLarge);
            EXPECT_NE(past.outcome.message.find("64 KiB"), std::string::npos) << past.outcome.message;
        }
    }
}

// An answer with a body of `bytes` bytes, framed as the name says.
struct BodyFraming {
    const char* name;
    std::function<std::string(const std::string& body)> answer;
};

const BodyFraming kFramings[] = {
    {"Content-Length",
     [](const std::string& body) {
         return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
     }},
    {"chunked",
     [](const std::string& body) {
         std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
         for (std::size_t at = 0; at < body.size(); at += 1000) {
             const std::string chunk = body.substr(at, 1000);
             char size[16];
             std::snprintf(size, sizeof size, "%zx", chunk.size());
             answer += size + std::string("\r\n") + chunk + "\r\n";
         }
         return answer + "0\r\n\r\n";
     }},
    {"until the connection closes",
     [](const std::string& body) { return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body; }},
};

// A body whose bytes all differ from their neighbours', so a lost or doubled piece shows.
std::string Body(std::size_t bytes) {
    std::string body(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return body;
}

TEST_F(HttpLimitsTest, ABodyAtItsCapPassesWholeAndOneByteMoreFails) {
    const std::int64_t cap = 4096;
    const HttpLimits limits{.connectTimeoutSeconds = 10, .totalTimeoutSeconds = 30, .maxBodyBytes = cap};
    for (const BodyFraming& framing : kFramings) {
        for (const EntryPoint& entry : kEngines) {
            SCOPED_TRACE(std::string(framing.name) + " through " + entry.name);
            const std::string body = Body(static_cast<std::size_t>(cap));
            server_.Respond(framing.answer(body));
            Received atCap = entry.send(Request(limits));
            EXPECT_TRUE(atCap.outcome) << atCap.outcome.message;
            EXPECT_EQ(atCap.body, body);

            server_.Respond(framing.answer(Body(static_cast<std::size_t>(cap) + 1)));
            Received past = entry.send(Request(limits));
            EXPECT_EQ(past.outcome.error, TransferError::BodyTooLarge);
            EXPECT_EQ(past.outcome.message, BodyTooLargeMessage(cap));
            EXPECT_NE(past.outcome.message.find("4 KiB"), std::string::npos) << past.outcome.message;
            EXPECT_LE(past.body.size(), static_cast<std::size_t>(cap)) << "no byte past the cap is kept";
        }
    }
}

TEST_F(HttpLimitsTest, TheDefaultBodyCapIsEightMebibytes) {
    const std::size_t cap = 8 * 1024 * 1024;
    const std::string body(cap, 'b');
    for (const EntryPoint& entry : kDefaultPaths) {
        SCOPED_TRACE(entry.name);
        server_.Respond("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
        Received atCap = entry.send(Request(HttpLimits{}));
        EXPECT_TRUE(atCap.outcome) << atCap.outcome.message;
        EXPECT_EQ(atCap.body.size(), cap);

        server_.Respond("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body + "b");
        Received past = entry.send(Request(HttpLimits{}));
        EXPECT_EQ(past.outcome.error, TransferError::BodyTooLarge);
        EXPECT_NE(past.outcome.message.find("8 MiB"), std::string::npos) << past.outcome.message;
    }
}

// The runs' way of sending (the window's ticks and corvalle-cli ping share it) judges the
// answer in memory; at each cap the server's answer is judged, one byte past it the
// exchange is an error that names the cap.
TEST_F(HttpLimitsTest, TheRunsSenderKeepsTheCapsAtTheirValue) {
    const std::size_t headerCap = 64 * 1024, bodyCap = 8 * 1024 * 1024;
    struct Case {
        std::string name, atCap, past;
        CapOf cap;
        std::size_t bytes;
        const char* says;
    } cases[] = {
        {"headers", kHeaderShapes[0].answer(headerCap), kHeaderShapes[0].answer(headerCap + 1), CapOf::Headers,
         headerCap, "64 KiB"},
        {"body", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(bodyCap, 'b'),
         "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(bodyCap + 1, 'b'), CapOf::Body, bodyCap,
         "8 MiB"},
    };
    BlogSender sender;
    const PingServers servers({server_.url("/RPC2")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.Respond(c.atCap);
        const PingResult atCap = sender.Send(servers, Blog("http://blog.example/", "t"), {}, nullptr).results.at(0);
        ASSERT_TRUE(atCap.failure);
        EXPECT_EQ(atCap.failure->code, FailureCode::NotXmlRpc) << atCap.detail;
        EXPECT_EQ(atCap.status, PingStatus::Fault) << "answered, though not with XML-RPC";
        server_.Respond(c.past);
        const PingResult past = sender.Send(servers, Blog("http://blog.example/", "t"), {}, nullptr).results.at(0);
        EXPECT_EQ(past.status, PingStatus::Error);
        ASSERT_TRUE(past.failure);
        EXPECT_EQ(past.failure->code, FailureCode::Cap);
        EXPECT_EQ(past.failure->capOf, c.cap);
        EXPECT_EQ(past.failure->cap, static_cast<std::int64_t>(c.bytes));
        EXPECT_NE(past.detail.find(c.says), std::string::npos) << past.detail;
    }
}

}  // namespace
}  // namespace corvalle
