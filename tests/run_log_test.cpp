// The run log: lines that round-trip, rotation at 1 MiB, and reading the last runs.
#include "run_log.h"
#include "folder.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

using test::ReadFile;
using test::WriteFile;

// The title holds CJK text, a tab, quotes and a line feed, each of which the line writer must
// escape.
PingResult Result(PingStatus status, const std::string& server, std::string detail = "d") {
    return PingResult{status, server, "http://blog/", "日本\t\"題\"\n", 200, std::move(detail)};
}

class RunLogTest : public test::InWorkDir {};

TEST_F(RunLogTest, LinesRoundTripAndForeignLinesAreSkipped) {
    // The detail adds a raw 0x01 byte and a backslash to the escaping test.
    RunLogEntry entry{"2026-12-12T17:40:00Z", "r1", "cli", Result(PingStatus::Fault, "http://s/", "a\x01\\b")};
    const std::string line = RunLogLine(entry);
    // The title's line feed is escaped, so one entry stays one line.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // The fields start in a fixed order: time, run, via, kind, status.
    EXPECT_EQ(line.rfind("{\"time\":\"2026-12-12T17:40:00Z\",\"run\":\"r1\",\"via\":\"cli\",\"kind\":\"ping\",\"status\":\"fault\"", 0), 0u)
        << line;
    auto back = ParseRunLogLine(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->result.title, entry.result.title);
    EXPECT_EQ(back->result.detail, entry.result.detail);
    EXPECT_EQ(back->result.status, PingStatus::Fault);
    EXPECT_EQ(back->result.httpStatus, 200);
    // Lines that are empty, not JSON, lack fields or hold an unknown status are refused rather
    // than guessed at.
    for (const char* foreign : {"", "{}", "not json", "{\"time\":\"t\"}", R"({"time":"t","run":"r","via":"v","status":"maybe","server":"s","site":"s","title":"t","http_status":0,"detail":""})"})
        EXPECT_FALSE(ParseRunLogLine(foreign)) << foreign;
    auto escaped = ParseRunLogLine(R"({"time":"t","run":"r","via":"window","status":"ok","server":"s","site":"s","title":"\u65e5\ud83d\ude00","http_status":-1,"detail":""})");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->result.title, "日😀");
    EXPECT_EQ(escaped->result.kind, TargetKind::Ping) << "a line without a kind is a ping";
    RunLogEntry hub = entry;
    hub.result.kind = TargetKind::WebSub;
    EXPECT_EQ(ParseRunLogLine(RunLogLine(hub))->result.kind, TargetKind::WebSub);
    std::string unknown = RunLogLine(hub);
    // "websub" and "smoke!" are both six characters, so only the kind's value changes.
    unknown.replace(unknown.find("websub"), 6, "smoke!");
    EXPECT_FALSE(ParseRunLogLine(unknown)) << "a kind we do not know is not one of our lines";
}

TEST_F(RunLogTest, AppendsOneLinePerExchangeAndReadsTheLastRuns) {
    for (int run = 0; run < 3; ++run) {
        // Writers alternate cli, window, cli, with two lines each.
        RunLogWriter log(run % 2 ? "window" : "cli", kRunLogFileName);
        ASSERT_FALSE(log.error());
        for (int s = 0; s < 2; ++s) EXPECT_TRUE(log.Append(Result(PingStatus::Ok, "http://s" + std::to_string(s) + "/")));
    }
    WriteFile(kRunLogFileName, ReadFile(kRunLogFileName) + "{\"cut off");  // a line still being written
    // The last run is the third writer's (run 2 is even, so cli), and its first line is for s0;
    // the cut-off tail is skipped.
    auto last = ReadLastRuns(1, kRunLogFileName).value();
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0].via, "cli");
    EXPECT_EQ(last[0].result.server, "http://s0/");
    EXPECT_EQ(ReadLastRuns(2, kRunLogFileName).value().size(), 4u);
    // Asking for more runs than exist returns all 6 lines.
    EXPECT_EQ(ReadLastRuns(10, kRunLogFileName).value().size(), 6u);
}

TEST_F(RunLogTest, RotatesPastOneMebibyte) {
    // Exactly kRunLogRotateBytes does not rotate: only a size past the limit does.
    WriteFile(kRunLogFileName, std::string(kRunLogRotateBytes, 'x'));
    RotateRunLog(kRunLogFileName);
    EXPECT_FALSE(std::filesystem::exists(std::string(kRunLogFileName) + ".1")) << "not past 1 MiB yet";
    WriteFile(kRunLogFileName, "");
    { RunLogWriter old("cli", kRunLogFileName); old.Append(Result(PingStatus::Error, "http://old/")); }
    // One byte past the limit, padded with zeros after the old line.
    std::filesystem::resize_file(kRunLogFileName, kRunLogRotateBytes + 1);
    RotateRunLog(kRunLogFileName);
    { RunLogWriter fresh("window", kRunLogFileName); fresh.Append(Result(PingStatus::Ok, "http://new/")); }
    EXPECT_TRUE(std::filesystem::exists(std::string(kRunLogFileName) + ".1"));
    // The rotated ".1" file is read before the current one, so the old run comes first.
    auto runs = ReadLastRuns(2, kRunLogFileName).value();
    ASSERT_EQ(runs.size(), 2u) << "the rotated log is read too";
    EXPECT_EQ(runs[0].result.server, "http://old/");
    EXPECT_EQ(runs[1].result.server, "http://new/");
}

}  // namespace
}  // namespace corvalle
