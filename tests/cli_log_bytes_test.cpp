// corvalle-cli log --json over a log whose lines hold every awkward byte, and a line
// another writer made without checking its bytes: every line printed is strict JSON
// with no raw byte below 0x20.
#include "run_log.h"
#include "folder.h"
#include "support/cli.h"
#include "support/awkward_text.h"
#include "support/run_process.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace corvalle {
namespace {

using test::AwkwardText;

class CliLogBytesTest : public test::InWorkDir {};

TEST_F(CliLogBytesTest, LogJsonPrintsStrictJsonForEveryByte) {
    const std::vector<AwkwardText> texts = test::AwkwardTexts();
    std::string run;
    {
        RunLogWriter log("window", kRunLogFileName);
        run = log.runId();
        for (const AwkwardText& t : texts) ASSERT_TRUE(log.Append(PingResult{PingStatus::Ok, t.text, t.text, t.text, 200, t.text}));
    }
    // A line of the same run written by something that passed its bytes through as they came.
    const AwkwardText foreign{"a foreign line with bytes that are not UTF-8", "a\xF5\xED\xA0\x80\xC0\xAFz", false};
    std::ofstream(kRunLogFileName, std::ios::app | std::ios::binary)
        << R"({"time":"2026-12-12T17:40:00Z","run":")" << run
        << R"(","via":"cli","status":"ok","server":"s","site":"s","title":")" << foreign.text
        << R"(","http_status":200,"detail":"d"})" << '\n';

    test::ProcessResult r = test::RunCli({"log", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = test::Lines(r.out);
    ASSERT_EQ(lines.size(), texts.size() + 1) << "every line of the run is printed, the foreign one too";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const AwkwardText& t = i < texts.size() ? texts[i] : foreign;
        SCOPED_TRACE(t.name);
        EXPECT_EQ(test::RawControlByte(lines[i]), -1) << lines[i];
        std::string why;
        const nlohmann::json object = test::StrictParse(lines[i], why);
        ASSERT_TRUE(object.is_object()) << why << "\n" << lines[i];
        EXPECT_EQ(object["run"], run);
        EXPECT_TRUE(test::KeptAsText(t, object["title"].get<std::string>()));
    }
}

}  // namespace
}  // namespace corvalle
