// A failed line carries its kind: every judgement gives the code scripts read and the
// parameters both languages are rendered from, the English detail stays in the words
// the command line has always printed, and the run log keeps the kind when read back.
#include "failure.h"
#include "folder.h"
#include "failure_from.h"
#include "indexnow.h"
#include "ping_verdict.h"
#include "run_log.h"
#include "run_tally.h"
#include "support/every_failure.h"
#include "support/work_dir.h"
#include "websub.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

namespace corvalle {
namespace {

const PingSubject kSubject{"http://target.example/", "http://blog.example/", "Blog"};

// Builds the outcome of a server that did answer: only the status and the raw header lines are
// set, everything else stays at its default. Transfers that got no answer are built with
// HttpOutcome::Failure instead.
HttpOutcome Answered(long status, std::vector<std::string> headers = {}) {
    HttpOutcome outcome;
    outcome.status = status;
    outcome.headers = std::move(headers);
    return outcome;
}

// Wraps a body and its content type as a 200 answer from a fixed final URL and judges it, so the
// feed reader's failures can be checked without a loopback server.
FeedFetch FeedOf(const std::string& body, const std::string& type) {
    ExchangeResult exchange;
    exchange.outcome = Answered(200);
    exchange.outcome.contentType = type;
    exchange.outcome.finalUrl = "http://blog.example/feed";
    exchange.body = body;
    return JudgeFeedExchange(exchange);
}

// Every code must have a name that is not empty, that no other code shares, and that CodeFromName
// turns back into the same code.
TEST(FailureCodes, EachHasOneStableNameThatReadsBack) {
    std::set<std::string_view> names;
    for (FailureCode code : kAllFailureCodes) {
        const std::string_view name = CodeName(code);
        EXPECT_FALSE(name.empty());
        // The set's insert reports false in .second when the name is already there, so two codes
        // sharing one name fail on this line.
        EXPECT_TRUE(names.insert(name).second) << name << " names two codes";
        EXPECT_EQ(CodeFromName(name), code) << name;
    }
    // Together with the round trip above, this requires that the stable name of
    // FailureCode::Timeout is not spelled "Timeout". A lookup that ignored case or fell back to
    // enumerator names would fail here.
    EXPECT_FALSE(CodeFromName("Timeout")) << "names are matched exactly";
    // OkNote names must read back too, but unlike failure codes they are not checked for
    // uniqueness.
    for (OkNote note : kAllOkNotes) EXPECT_EQ(NoteFromName(NoteName(note)), note);
}

// Each judgement's code and parameters, and its English as the command line printed it
// before failures were typed (scripts and people read these words).
TEST(FailureCodes, JudgementsGiveTheirCodeAndTheEnglishStaysAsItWas) {
    // Each row holds a line already judged by one of the judges, paired with the code and the
    // exact English it must carry. Worked numbers: 8 << 20 is 8,388,608 bytes and shows as "8
    // MiB". The limit 5 shows as "more than 5 redirects". A Retry-After of 60 shows as 60 seconds
    // after 1970-01-01T00:00:00Z. The hub error keeps only the body's first line, "hub broke".
    // libcurl's message becomes the detail word for word.
    const struct {
        const char* what;
        PingResult line;
        FailureCode code;
        std::string english;
    } cases[] = {
        {"HTTP error", JudgeExchange(Answered(404), "", kSubject), FailureCode::HttpStatus, "HTTP 404"},
        {"not XML-RPC", JudgeExchange(Answered(200), "not xml", kSubject), FailureCode::NotXmlRpc, "no XML-RPC response"},
        {"fault",
         JudgeExchange(Answered(200),
                       "<methodResponse><fault><value><struct><member><name>faultCode</name><value><int>1</int></value>"
                       "</member><member><name>faultString</name><value>no such method</value></member></struct>"
                       "</value></fault></methodResponse>",
                       kSubject),
         FailureCode::XmlRpcFault, "XML-RPC fault 1: no such method"},
        {"flerror true",
         JudgeExchange(Answered(200),
                       "<methodResponse><params><param><value><struct><member><name>flerror</name><value><boolean>1"
                       "</boolean></value></member><member><name>message</name><value>Blog not found</value></member>"
                       "</struct></value></param></params></methodResponse>",
                       kSubject),
         FailureCode::FlerrorTrue, "Blog not found"},
        {"no flerror",
         JudgeExchange(Answered(200), "<methodResponse><params><param><value><struct></struct></value></param></params></methodResponse>",
                       kSubject),
         FailureCode::NoFlerror, "no flerror in the response"},
        {"flerror maybe",
         JudgeExchange(Answered(200),
                       "<methodResponse><params><param><value><struct><member><name>flerror</name><value><string>maybe"
                       "</string></value></member></struct></value></param></params></methodResponse>",
                       kSubject),
         FailureCode::BadFlerror, "flerror is not a boolean: maybe"},
        {"body cap", JudgeExchange(HttpOutcome::Failure(TransferError::BodyTooLarge, "x", 200, 63, 8 << 20), "", kSubject),
         FailureCode::Cap, "response body larger than 8 MiB"},
        {"redirects", JudgeExchange(HttpOutcome::Failure(TransferError::TooManyRedirects, "x", 301, 47, 5), "", kSubject),
         FailureCode::Cap, "more than 5 redirects (a redirect loop?)"},
        {"libcurl's words",
         JudgeExchange(HttpOutcome::Failure(TransferError::Timeout, "Operation timed out after 3001 milliseconds", 0, 28), "",
                       kSubject),
         FailureCode::Timeout, "Operation timed out after 3001 milliseconds"},
        {"cancelled", JudgeExchange(HttpOutcome::Failure(TransferError::Cancelled, "cancelled"), "", kSubject),
         FailureCode::Cancelled, "cancelled"},
        {"hub moved", JudgeHubAnswer(Answered(302, {"Location: https://hub.example/"}), "", kSubject),
         FailureCode::HubMoved, "HTTP 302: the hub moved to https://hub.example/"},
        {"hub error", JudgeHubAnswer(Answered(500), "hub broke\nmore", kSubject), FailureCode::HttpStatus,
         "HTTP 500: hub broke"},
        {"IndexNow 400", JudgeSubmission(Answered(400), "", 3, kSubject, 0).result, FailureCode::BadRequest,
         "HTTP 400: bad request: the submission is not valid"},
        {"IndexNow 403", JudgeSubmission(Answered(403), "no", 3, kSubject, 0).result, FailureCode::KeyRefused,
         "HTTP 403: forbidden: the key is not valid (the key file was not found or does not hold the key) (no)"},
        {"IndexNow 429", JudgeSubmission(Answered(429, {"Retry-After: 60"}), "", 3, kSubject, 0).result,
         FailureCode::RateLimited, "HTTP 429: too many requests: IndexNow waits for this blog until 1970-01-01T00:01:00Z"},
        {"IndexNow 503", JudgeSubmission(Answered(503), "busy", 3, kSubject, 0).result, FailureCode::HttpStatus,
         "HTTP 503: the endpoint refused the submission (busy)"},
        {"key file missing", JudgeKeyFile(Answered(404), "", "k1234567", "http://blog.example/k.txt", kSubject).result,
         FailureCode::KeyFileMissing,
         "the key file http://blog.example/k.txt is not there (HTTP 404): publish a file holding only the key k1234567 at "
         "http://blog.example/k.txt; nothing was submitted"},
        {"key file unreachable",
         JudgeKeyFile(HttpOutcome::Failure(TransferError::Connect, "Connection refused", 0, 7), "", "k1234567",
                      "http://blog.example/k.txt", kSubject)
             .result,
         FailureCode::Refused,
         "the key file http://blog.example/k.txt could not be fetched (Connection refused): publish a file holding only "
         "the key k1234567 at http://blog.example/k.txt; nothing was submitted"},
    };
    // Each row is checked the same way: it failed, it has the expected code, its English is exact,
    // and that English can be rebuilt.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This is an assertion rather than an expectation, because the lines below dereference the
        // failure.
        ASSERT_TRUE(c.line.failure);
        EXPECT_NE(c.line.status, PingStatus::Ok);
        EXPECT_EQ(c.line.failure->code, c.code) << CodeName(c.line.failure->code);
        EXPECT_EQ(c.line.detail, c.english);
        // The detail must be reproducible from the Failure and the target kind alone, so the
        // English and the typed kind can never disagree.
        EXPECT_EQ(FailureText(*c.line.failure, c.line.kind), c.line.detail) << "the detail is rendered from the kind";
    }
}

// Rows with empty English pin only the code, because the XML parser's own wording is not fixed.
// The 2000 bare '<' characters must still count as not XML rather than hit a cap.
TEST(FailureCodes, AFeedThatCannotBeReadSaysWhyInItsKind) {
    const struct {
        std::string body, type;
        FailureCode code;
        std::string english;
    } cases[] = {
        {"", "application/rss+xml", FailureCode::EmptyAnswer, "an empty answer, not a feed"},
        {"<html><body>hi</body></html>", "text/html", FailureCode::HtmlPage, "an HTML page, not a feed"},
        {"<?xml version=\"1.0\"?><catalog/>", "application/xml", FailureCode::NotAFeed,
         "XML, but neither RSS nor Atom (its root is <catalog>)"},
        {"<rss>\n<channel>", "application/rss+xml", FailureCode::NotXml, ""},
        {"<?xml version=\"1.0\" encoding=\"x-unknown\"?><rss/>", "application/rss+xml", FailureCode::Charset,
         "the feed is in a charset Corvalle cannot read (x-unknown)"},
        {std::string(2000, '<'), "application/xml", FailureCode::NotXml, ""},
    };
    // Each body is judged as a 200 answer carrying its content type. Its kind must then match both
    // the code and the reader's message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        const FeedFetch read = FeedOf(c.body, c.type);
        // FeedFetch tests false when the feed could not be read. That is a precondition for
        // FeedFailure below.
        ASSERT_FALSE(read);
        const Failure failure = FeedFailure(read);
        EXPECT_EQ(failure.code, c.code) << CodeName(failure.code);
        // Rendered as a feed target, the typed failure must give exactly the words the feed reader
        // already put in read.message.
        EXPECT_EQ(FailureText(failure, TargetKind::Feed), read.message) << "the same words as the feed reader's";
        // Only rows that pin English are compared word for word.
        if (!c.english.empty()) {
            EXPECT_EQ(read.message, c.english);
        }
    }
    // This opens 1101 nested elements and never closes them. Because the expected kind is the
    // depth cap rather than NotXml, the depth must be judged before the missing end tags are.
    std::string nested = "<rss>";
    for (int i = 0; i < 1100; ++i) nested += "<a>";
    const FeedFetch deep = FeedOf(nested, "application/rss+xml");
    ASSERT_FALSE(deep);
    EXPECT_EQ(FeedFailure(deep).code, FailureCode::Cap);
    // capOf tells which limit was hit, here the feed's nesting depth.
    EXPECT_EQ(FeedFailure(deep).capOf, CapOf::FeedDepth);
    EXPECT_EQ(FailureText(FeedFailure(deep), TargetKind::Feed), deep.message);
}

// Decision on exit statuses: what may pass by itself and what is there to stay.
TEST(FailureCodes, TransientOnesAreThoseThatMayPassByThemselves) {
    // Builds a Failure with only its code and HTTP status set, so each row shows which of the two
    // IsTransient reads.
    auto with = [](FailureCode code, long status = 0) {
        Failure f;
        f.code = code;
        f.httpStatus = status;
        return f;
    };
    // The same HttpStatus code is transient with 503 or 429 and permanent with 404, so the status
    // decides within that code. RateLimited is transient. Cap, Tls, NotXmlRpc, KeyFileWrong,
    // HubMoved and File are permanent even when the status is 200 or a redirect.
    const struct {
        Failure failure;
        bool transient;
    } cases[] = {
        {with(FailureCode::Refused), true},          {with(FailureCode::NameNotFound), true},
        {with(FailureCode::Timeout), true},          {with(FailureCode::RateLimited, 429), true},
        {with(FailureCode::HttpStatus, 503), true},  {with(FailureCode::HttpStatus, 429), true},
        {with(FailureCode::HttpStatus, 404), false}, {with(FailureCode::XmlRpcFault, 200), false},
        {with(FailureCode::Tls), false},             {with(FailureCode::Cap, 200), false},
        {with(FailureCode::NotXmlRpc, 200), false},  {with(FailureCode::KeyFileWrong, 200), false},
        {with(FailureCode::HubMoved, 301), false},   {with(FailureCode::File), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsTransient(c.failure), c.transient) << CodeName(c.failure.code);
}

// What the window renders from is what the log gave back, for every kind; the words
// libcurl gave (already in the detail) are the only part not kept on their own.
void ExpectSameKind(const PingResult& read, const PingResult& written) {
    // Every expectation below is labelled with the written line's detail, so a mismatch names the
    // line it came from.
    SCOPED_TRACE(written.detail);
    EXPECT_EQ(read.detail, written.detail);
    EXPECT_EQ(read.status, written.status);
    ASSERT_EQ(read.failure.has_value(), written.failure.has_value());
    if (written.failure) {
        // reason is cleared in a copy, so the comparison covers every other Failure field through
        // its operator==.
        Failure expected = *written.failure;
        expected.reason.clear();
        EXPECT_EQ(*read.failure, expected) << CodeName(expected.code);
    } else {
        // ok notes are compared only on lines without a failure.
        EXPECT_EQ(read.ok, written.ok);
    }
    // For a fallback, only its code is compared.
    ASSERT_EQ(read.fallbackFrom.has_value(), written.fallbackFrom.has_value());
    if (written.fallbackFrom) {
        EXPECT_EQ(read.fallbackFrom->code, written.fallbackFrom->code);
    }
}

TEST(FailureCodes, TheRunLogKeepsEachKindAndItsParameters) {
    test::WorkDir dir;
    // Lines of every kind, each with its code and parameters.
    const std::vector<PingResult> lines = test::EveryKindOfLine(kSubject);
    // "cli" is the via field, which the old-format line below also carries.
    RunLogWriter writer("cli", kRunLogFileName);
    // A line judged from flerror false, used as the ok line that follows each failure.
    PingResult plain = JudgeExchange(Answered(200),
                                     "<methodResponse><params><param><value><struct><member><name>flerror</name>"
                                     "<value><boolean>0</boolean></value></member></struct></value></param></params>"
                                     "</methodResponse>",
                                     kSubject);
    for (const PingResult& line : lines) {
        ASSERT_TRUE(writer.Append(line));
        // An ok line is written right after each failure. Reading back a failure's fields into the
        // next entry would therefore show up as a mismatch on the ok line.
        ASSERT_TRUE(writer.Append(plain)) << "an ok line after each, which must not take its fields";
    }
    // All appends are expected to come back as the last single run. .value() throws if the read
    // failed, which ends the test.
    const std::vector<RunLogEntry> read = ReadLastRuns(1, kRunLogFileName).value();
    // Exactly two entries per written line, in the order they were written: the failure at 2i and
    // the ok line at 2i+1.
    ASSERT_EQ(read.size(), lines.size() * 2);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ExpectSameKind(read[2 * i].result, lines[i]);
        ExpectSameKind(read[2 * i + 1].result, plain);
    }
    // The plain ok line is what it was before failures were typed: no field of a kind.
    const nlohmann::json last = nlohmann::json::parse(RunLogLine(read.back()));
    for (const char* field : {"code", "note", "said", "fallback", "step"}) EXPECT_FALSE(last.contains(field)) << field;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A failure's line must carry its stable code name under "code". An ok line gives the
        // empty default of value().
        const nlohmann::json written = nlohmann::json::parse(RunLogLine(read[2 * i]));
        EXPECT_EQ(written.value("code", ""), lines[i].failure ? CodeName(lines[i].failure->code) : "") << written;
    }
}

TEST(FailureCodes, ALineOfAnOlderLogKeepsItsDetailAndGuessesNoKind) {
    // An older line without a code field. Its detail is a libcurl connect message.
    const std::optional<RunLogEntry> old = ParseRunLogLine(
        R"({"time":"t","run":"r","via":"cli","kind":"ping","status":"error","server":"s","site":"b","title":"t",)"
        R"("http_status":0,"detail":"Failed to connect to s port 80: Couldn't connect to server"})");
    ASSERT_TRUE(old);
    // No failure is inferred from the words, so the line has no kind.
    EXPECT_FALSE(old->result.failure);
    EXPECT_EQ(old->result.detail, "Failed to connect to s port 80: Couldn't connect to server");
    // Although the words describe a connection that failed, a line with no typed failure is never
    // counted as transient.
    EXPECT_FALSE(IsTransient(old->result)) << "nothing is read from its words";
}

}  // namespace
}  // namespace corvalle
