// Answers a hostile or broken server may give: each exchange ends within its bounds,
// holds no more than its caps, and stores exactly what arrived.
#include "page_fetch.h"
#include "folder.h"
#include "ping_request.h"
#include "response_capture.h"
#include "support/loopback_server.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace corvalle {
namespace {

using test::LoopbackServer;
using test::RequestHead;

// Runs in a work folder, where the scratch file and the planted files of these tests are created.
class HostileAnswerTest : public test::InWorkDir {
protected:
    // Answers each exchange with the bytes given to Respond or RespondBody and records the
    // requests it received.
    LoopbackServer server_;
};

TEST_F(HostileAnswerTest, EndlessHeadersOrTrailersEndTheExchangeAtTheHeaderCap) {
    // Neither start closes its header or trailer block: one sends a whole chunked body and then
    // trailers, the other only a status line.
    struct Case {
        const char* name;
        std::string start;
    } cases[] = {
        {"trailers after the last chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Trailer\r\n\r\n5\r\nhello\r\n0\r\n"},
        {"headers that never end", "HTTP/1.1 200 OK\r\n"},
    };
    using Send = std::function<HttpOutcome(const std::string& url)>;
    // Every case is sent both as a ping and as a page fetch to the same server answer.
    const std::pair<const char*, Send> exchanges[] = {
        {"ping", [](const std::string& url) {
             std::string result;
             // result takes the body but is unused; only the outcome is checked.
             return SendPingWithOutcome(kScratchFileName, url, "http://blog.example/", "t", result);
         }},
        {"fetch", [](const std::string& url) {
             std::string result;
             return FetchPageWithOutcome(kScratchFileName, url, result);
         }},
    };
    server_.SetMode(LoopbackServer::Mode::Endless);
    for (const Case& c : cases) {
        server_.Respond(c.start);
        for (const auto& [name, send] : exchanges) {
            auto start = std::chrono::steady_clock::now();
            HttpOutcome outcome = send(server_.url("/"));
            EXPECT_EQ(outcome.error, TransferError::HeadersTooLarge) << c.name << ", " << name;
            EXPECT_EQ(outcome.message, "response headers larger than 64 KiB");
            // The five-second bound shows that the header cap, not a timeout, ends the exchange.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name << ", " << name;
        }
    }
}

TEST_F(HostileAnswerTest, GzipAnswerIsStoredAsSentNeverInflated) {
    // The 25 bytes are the whole body and match the Content-Length below.
    const std::string gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00\x86\xa6\x10\x36\x05\x00\x00\x00", 25);
    server_.Respond("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 25\r\nConnection: close\r\n\r\n" + gzipped);
    std::string result;
    ASSERT_TRUE(SendPingWithOutcome(kScratchFileName, server_.url("/"), "s", "t", result));
    // The scratch file must hold the compressed bytes unchanged, so nothing was inflated.
    EXPECT_EQ(test::ReadFile(kScratchFileName), gzipped);
    // With no Accept-Encoding line, the request asks for no compressed answer.
    EXPECT_EQ(RequestHead(server_.requests().front()).find("Accept-Encoding"), std::string::npos);
}

TEST_F(HostileAnswerTest, ScratchFileHoldsExactlyWhatABrokenTransferBrought) {
    std::string result;
    // A full 3000-byte answer fills the scratch file first, so the later check shows that the
    // broken transfer replaced those bytes.
    server_.RespondBody(std::string(3000, 'a'));
    ASSERT_TRUE(SendPingWithOutcome(kScratchFileName, server_.url("/"), "s", "t", result));
    ASSERT_EQ(test::ReadFile(kScratchFileName).size(), 3000u);

    // Content-Length promises 3000 bytes, but only 90 arrive before the connection closes.
    server_.Respond("HTTP/1.1 200 OK\r\nContent-Length: 3000\r\nConnection: close\r\n\r\n" + std::string(90, 'b'));
    HttpOutcome broken = SendPingWithOutcome(kScratchFileName, server_.url("/"), "s", "t", result);
    EXPECT_FALSE(broken);
    // result stays empty on failure, while the scratch file keeps the 90 bytes that did arrive.
    EXPECT_EQ(result, "");
    EXPECT_EQ(test::ReadFile(kScratchFileName), std::string(90, 'b'));
}

TEST_F(HostileAnswerTest, PlantedScratchLinkIsReplacedNotFollowed) {
    test::WriteFile("victim", "keep");
    // Before the ping, the scratch name is a link to victim.
    std::filesystem::create_symlink("victim", kScratchFileName);
    server_.RespondBody("<answer/>");
    std::string result;
    ASSERT_TRUE(SendPingWithOutcome(kScratchFileName, server_.url("/"), "s", "t", result));
    // victim keeps its text and the scratch name ends up as a plain file, so the write went to a
    // new file and not through the link.
    EXPECT_EQ(test::ReadFile("victim"), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(kScratchFileName));
}

TEST_F(HostileAnswerTest, RedirectedPingIsNotFollowed) {
    server_.Respond("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    std::string result;
    HttpOutcome outcome = SendPingWithOutcome(kScratchFileName, server_.url("/RPC2"), "s", "t", result);
    EXPECT_TRUE(outcome);
    EXPECT_EQ(outcome.status, 302);
    // Waits half a second for a second request; none may come, because the 302 is the outcome and
    // is not followed.
    EXPECT_FALSE(server_.WaitForRequests(2, 0.5)) << "exactly one request";
    EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(HostileAnswerTest, EmptySiteUrlStillSendsTheRefererLine) {
    server_.RespondBody("<ok/>");
    std::string result;
    // The site URL is the empty third argument.
    ASSERT_TRUE(SendPingWithOutcome(kScratchFileName, server_.url("/"), "", "t", result));
    const std::string head = RequestHead(server_.requests().front());
    // The Referer line is still sent, with an empty value.
    EXPECT_NE(head.find("\r\nReferer:\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nContent-type: text/xml\r\n"), std::string::npos);
}

}  // namespace
}  // namespace corvalle
