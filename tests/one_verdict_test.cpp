// One answer, one verdict: the window's way of sending (its worker), corvalle-cli ping
// and corvalle-cli send judge every answer shape alike, because they share one engine.
#include "blog_list.h"
#include "folder.h"
#include "run_log.h"
#include "server_list.h"
#include "support/cli.h"
#include "support/loopback_server.h"
#include "support/no_feeds.h"
#include "support/run_process.h"
#include "support/work_dir.h"
#include "tick_sender.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace corvalle {
namespace {

using test::LoopbackServer;

// An XML-RPC reply whose struct has flerror false and a message; the case built from it is
// expected to be judged Ok.
const std::string kXmlOk =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
    "<member><name>flerror</name><value><boolean>0</boolean></value></member>"
    "<member><name>message</name><value>Thanks</value></member></struct></value></param></params></methodResponse>";
// The same reply with flerror true, which the cases below expect to be judged a Fault although the
// HTTP status is 200.
const std::string kXmlFlerror =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
    "<member><name>flerror</name><value><boolean>1</boolean></value></member>"
    "<member><name>message</name><value>Blog not found</value></member></struct></value></param></params></methodResponse>";

// Builds a whole response with Content-Length taken from the body (for the body "oops",
// "Content-Length: 4") and Connection: close; each header in `headers` must end in CRLF.
std::string Head(const std::string& statusLine, const std::string& headers, const std::string& body) {
    return statusLine + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A chunked response with a single chunk whose size line is `sizeText`, then the closing zero
// chunk; it carries no Content-Length, so the length comes from the chunks alone.
std::string Chunked(const std::string& transferEncoding, const std::string& sizeText, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: " + transferEncoding +
           "\r\nConnection: close\r\n\r\n" + sizeText + "\r\n" + body + "\r\n0\r\n\r\n";
}

// Lowercase hex of n, zero-padded to `width` digits: Hex(255, 4) gives "00ff", and width 1 pads
// nothing.
std::string Hex(std::size_t n, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*zx", width, n);
    return text;
}

struct Shape {
    const char* name;
    std::string raw;
    std::optional<PingStatus> expected;  // where the verdict is plain; else only agreement
};

// The answer shapes, each with the verdict that is plain from it. "NUL in a header" builds its
// header with an explicit length of 12 so the embedded NUL stays in the string. An empty `raw`
// means no answer at all.
std::vector<Shape> Shapes() {
    return {
        {"ok", Head("HTTP/1.1 200 OK", "Content-Type: text/xml\r\n", kXmlOk), PingStatus::Ok},
        {"flerror true", Head("HTTP/1.1 200 OK", "Content-Type: text/xml\r\n", kXmlFlerror), PingStatus::Fault},
        {"server error", Head("HTTP/1.1 500 Internal Server Error", "", "oops"), PingStatus::Fault},
        {"redirect", Head("HTTP/1.1 302 Found", "Location: http://elsewhere.example/\r\n", ""), PingStatus::Fault},
        {"not XML-RPC", Head("HTTP/1.1 200 OK", "Content-Type: text/html\r\n", "<html>hi</html>"), PingStatus::Fault},
        {"empty reply", "", PingStatus::Error},
        {"NUL in a header", Head("HTTP/1.1 200 OK", std::string("X-Odd: a\0b\r\n", 12), kXmlOk), std::nullopt},
        {"header line without a colon", Head("HTTP/1.1 200 OK", "NoColonHere\r\n", kXmlOk), std::nullopt},
        {"gzip, chunked", Chunked("gzip, chunked", Hex(kXmlOk.size(), 1), kXmlOk), std::nullopt},
        {"16-digit chunk size", Chunked("chunked", Hex(kXmlOk.size(), 16), kXmlOk), std::nullopt},
        {"Content-Length with a plus", "HTTP/1.1 200 OK\r\nContent-Length: +" + std::to_string(kXmlOk.size()) +
                                           "\r\nConnection: close\r\n\r\n" + kXmlOk, std::nullopt},
        {"no space before the reason", Head("HTTP/1.1 200OK", "", kXmlOk), std::nullopt},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\nConnection: close\r\n\r\n<?xml", PingStatus::Error},
    };
}

// One path's judgement of an answer, compared field by field across the window's worker and ping.
struct Verdict {
    std::string status, detail;
    long httpStatus = 0;
};

class OneVerdictTest : public test::InWorkDir {
protected:
    LoopbackServer server_;

    // Each test starts with one blog and one ping server, server_, which every path reaches; the
    // blog's site is also handed to test::WriteNoFeeds.
    void SetUp() override {
        BlogList blogs;
        ASSERT_FALSE(blogs.Add("http://blog.example/", "Blog"));
        ASSERT_TRUE(blogs.Save(kBlogFileName));
        test::WriteFile(kServerFileName, server_.url("/RPC2") + "\n");
        test::WriteNoFeeds({"http://blog.example/"});
    }

    // The executor passed to the worker runs each posted function at once on the calling thread.
    // Join waits for the send, then the verdict is read back from the run log rather than from the
    // ignored report callback.
    Verdict ThroughTheWindowsWorker() {
        ThreadTickSender worker([](std::function<void()> f) { f(); });
        auto log = std::make_shared<RunLogWriter>("window", kRunLogFileName);
        worker.Start(TickJob{std::make_shared<const PingServers>(std::vector<std::string>{server_.url("/RPC2")}),
                             "http://blog.example/", "Blog", log, kAnnounceFileName, nullptr},
                     [](BlogReport) {});
        worker.Join();
        const std::vector<RunLogEntry> lines = ReadLastRuns(1, kRunLogFileName).value();
        // The line must come from "window", so a line written by another path is never taken; "no
        // line" then disagrees with ping and fails the test.
        if (lines.size() != 1 || lines[0].via != "window") return {"no line", "", 0};
        const PingResult& r = lines[0].result;
        return {std::string(StatusName(r.status)), r.detail, r.httpStatus};
    }

    Verdict ThroughPing() {
        const test::ProcessResult r = test::RunCli({"ping", "--wait", "0", "--json"}, 30);
        // Parsing without exceptions yields a non-object on bad output, which is then reported
        // along with the raw text.
        const nlohmann::json line = nlohmann::json::parse(r.out, nullptr, false);
        if (!line.is_object()) return {"unreadable: " + r.out, "", 0};
        // The 0L default makes value() return a long, matching httpStatus.
        return {line.value("status", ""), line.value("detail", ""), line.value("http_status", 0L)};
    }

    // Only the exit status of send is compared.
    int ThroughSend() {
        return test::RunCli(
                                {"send", "--server", server_.url("/RPC2"), "--site", "http://blog.example/", "--title", "Blog"},
                                30)
            .status;
    }
};

TEST_F(OneVerdictTest, TheWindowPingAndSendAgreeOnEveryAnswerShape) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        // An empty shape makes the server hang up without answering, which the "empty reply" case
        // expects to be an Error.
        server_.SetMode(shape.raw.empty() ? LoopbackServer::Mode::Hangup : LoopbackServer::Mode::Respond);
        if (!shape.raw.empty()) server_.Respond(shape.raw);
        const Verdict window = ThroughTheWindowsWorker(), cli = ThroughPing();
        EXPECT_EQ(window.status, cli.status);
        EXPECT_EQ(window.detail, cli.detail);
        EXPECT_EQ(window.httpStatus, cli.httpStatus);
        if (shape.expected) {
            EXPECT_EQ(window.status, StatusName(*shape.expected));
        }
        // send is one exchange: it completes exactly when the runs' verdict is not an error.
        EXPECT_EQ(ThroughSend(), window.status == "error" ? 1 : 0) << window.status << " " << window.detail;
    }
}

}  // namespace
}  // namespace corvalle
