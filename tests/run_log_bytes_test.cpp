// Every byte a run log line can be asked to hold: each line of "pinglog.jsonl" is JSON
// that a strict reader takes (nlohmann/json, not the program's own lenient reading),
// holds no raw byte below 0x20, and keeps the text where it was UTF-8.
#include "run_log.h"
#include "folder.h"
#include "support/awkward_text.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

using test::AwkwardText;

class RunLogBytesTest : public test::InWorkDir {};

TEST_F(RunLogBytesTest, EveryLineIsStrictJsonWithNoRawControlByteAndKeepsItsText) {
    const std::vector<AwkwardText> texts = test::AwkwardTexts();
    {
        RunLogWriter log("cli", kRunLogFileName);
        for (const AwkwardText& t : texts)
            ASSERT_TRUE(log.Append(PingResult{PingStatus::Fault, t.text, t.text, t.text, 200, t.text})) << t.name;
    }
    const std::string file = test::ReadFile(kRunLogFileName);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.back(), '\n');
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> out;
        for (std::size_t at = 0, end; (end = file.find('\n', at)) != std::string::npos; at = end + 1)
            out.push_back(file.substr(at, end - at));
        return out;
    }();
    ASSERT_EQ(lines.size(), texts.size()) << "one line per exchange, no line feed inside one";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const AwkwardText& t = texts[i];
        SCOPED_TRACE(t.name);
        const std::string& line = lines[i];
        EXPECT_EQ(test::RawControlByte(line), -1) << line;
        std::string why;
        const nlohmann::json object = test::StrictParse(line, why);
        ASSERT_TRUE(object.is_object()) << why << "\n" << line;
        for (const char* key : {"server", "site", "title", "detail"}) {
            ASSERT_TRUE(object[key].is_string()) << key;
            // A server that is no URL is masked whole: what of it is private cannot be told.
            if (key == std::string("server") && object[key] == "\u2026") continue;
            EXPECT_TRUE(test::KeptAsText(t, object[key].get<std::string>())) << key;
        }
        EXPECT_EQ(object["status"], "fault");
        EXPECT_EQ(object["http_status"], 200);
        // The program's own reader reads the same text.
        auto entry = ParseRunLogLine(line);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->result.title, object["title"].get<std::string>());
        EXPECT_EQ(entry->result.detail, object["detail"].get<std::string>());
    }
}

}  // namespace
}  // namespace corvalle
