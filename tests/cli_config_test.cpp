// corvalle-cli config: the settings of announce.json, git-config style.
#include "announce_file.h"
#include "support/cli.h"
#include "support/run_process.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvalle {
namespace {

using json = nlohmann::json;
using test::ReadFile;
using test::WriteFile;

// Every call runs the CLI inside the test's own work folder, set up by InWorkDir.
class CliConfigTest : public test::InWorkDir {
protected:
    test::ProcessResult Cli(const std::vector<std::string>& args) { return test::RunCli(args); }
};

TEST_F(CliConfigTest, GetSetAndRefuse) {
    // With no arguments, config prints every setting as key=value, sorted by key. Defaults are
    // shown even when no file exists.
    auto all = Cli({"config"});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out, "indexnow.endpoint=https://api.indexnow.org/indexnow\nping.extended=true\nping.min-interval=15\n"
                       "window.news-only=false\n");
    EXPECT_FALSE(std::filesystem::exists(kAnnounceFileName)) << "reading makes no file";

    ASSERT_EQ(Cli({"config", "ping.extended", "false"}).status, 0);
    ASSERT_EQ(Cli({"config", "indexnow.endpoint", "https://www.bing.com/indexnow"}).status, 0);
    EXPECT_EQ(Cli({"config", "ping.extended"}).out, "false\n");
    EXPECT_EQ(Cli({"config", "ping.min-interval"}).out, "15\n");
    EXPECT_EQ(Cli({"config"}).out,
              "indexnow.endpoint=https://www.bing.com/indexnow\nping.extended=false\nping.min-interval=15\n"
              "window.news-only=false\n");
    // Only the two settings that were set are stored, and ping.extended is kept as a JSON boolean
    // rather than as text. ping.min-interval stays out because it was only read.
    EXPECT_EQ(json::parse(ReadFile(kAnnounceFileName))["settings"],
              json::parse(R"({"indexnow.endpoint": "https://www.bing.com/indexnow", "ping.extended": false})"));

    const std::string before = ReadFile(kAnnounceFileName);
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } refused[] = {
        {{"config", "ping.interval"}, test::CliError("config: there is no setting ping.interval")},
        {{"config", "ping.interval", "5"}, test::CliError("config: there is no setting ping.interval")},
        {{"config", "ping.extended", "yes"}, test::CliError("config: ping.extended must be true or false")},
        {{"config", "ping.min-interval", "-1"},
         test::CliError("config: ping.min-interval must be a whole number of minutes from 0 to 1440")},
        {{"config", "ping.min-interval", "1e3"},
         test::CliError("config: ping.min-interval must be a whole number of minutes from 0 to 1440")},
        {{"config", "indexnow.endpoint", "api.indexnow.org"},
         test::CliError("config: indexnow.endpoint must be an absolute http or https URL")},
    };
    for (const Case& c : refused) {
        auto r = Cli(c.args);
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_EQ(r.err, c.says);
        EXPECT_EQ(ReadFile(kAnnounceFileName), before);
    }
    // Three words after config is a usage error.
    EXPECT_EQ(Cli({"config", "a", "b", "c"}).status, 2);

    // A truncated file makes set fail with status 1 and leaves the file as it is. Listing fails
    // the same way, so no defaults are ever shown in place of a broken file.
    WriteFile(kAnnounceFileName, "{\"settings\": ");
    auto broken = Cli({"config", "ping.min-interval", "30"});
    EXPECT_EQ(broken.status, 1);
    // The file is named by its path in the folder, which names the folder too.
    EXPECT_EQ(broken.err, "corvalle-cli: config: " + (std::filesystem::current_path() / kAnnounceFileName).string() +
                              ": not valid JSON (it ends too soon); it is left as it is\n");
    EXPECT_EQ(ReadFile(kAnnounceFileName), "{\"settings\": ");
    EXPECT_EQ(Cli({"config"}).status, 1);
}

}  // namespace
}  // namespace corvalle
