// Where corvalle-cli works, as a timer or cron starts it: -C DIR; else the current
// folder when it holds rssdata.dat; else the per-user folder the window uses, made when
// missing and given a starter ping.txt. Error lines name the folder.
#include "announce_file.h"
#include "blog_list.h"
#include "folder.h"
#include "server_list.h"
#include "support/loopback_server.h"
#include "support/run_process.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvalle {
namespace {

namespace fs = std::filesystem;

class CliFolderTest : public test::InWorkDir {
protected:
    fs::path perUser_;
    void SetUp() override {
        // The test programs run with an XDG_DATA_HOME of their own (tests/isolated.sh).
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        ASSERT_TRUE(dataHome && fs::path(dataHome).is_absolute()) << "run through ctest";
        perUser_ = fs::path(dataHome) / "corvalle";
        fs::remove_all(perUser_);
    }
    void TearDown() override { fs::remove_all(perUser_); }
    static test::ProcessResult Cli(const std::vector<std::string>& args) { return test::RunProcess(CORVALLE_CLI_PATH, args, 30); }
};

TEST_F(CliFolderTest, EachBranchOfTheRule) {
    // Nowhere in particular: the per-user folder, made, with a server list.
    ASSERT_EQ(Cli({"blogs", "add", "--", "", "Mine"}).status, 0);
    EXPECT_TRUE(fs::is_directory(perUser_));
    EXPECT_EQ(test::ReadFile(perUser_ / kServerFileName), "http://rpc.pingomatic.com/\r\n");
    EXPECT_FALSE(fs::exists(kBlogFileName)) << "not the current folder";
    BlogList stored;
    ASSERT_TRUE(stored.Load(perUser_ / kBlogFileName));
    EXPECT_EQ(stored.size(), 1u);
    // The list the user then edits is never written over.
    test::WriteFile(perUser_ / kServerFileName, "http://mine.example/RPC2\n");
    EXPECT_EQ(Cli({"servers"}).out, "http://mine.example/RPC2\n");

    // A current folder with a blog file of its own is used as it is.
    BlogList here;
    ASSERT_FALSE(here.Add("http://here.example/", "Here"));
    ASSERT_TRUE(here.Save(kBlogFileName));
    EXPECT_EQ(Cli({"blogs"}).out, "0\thttp://here.example/\tHere\n");

    // -C names the folder, whatever the current one holds.
    EXPECT_EQ(Cli({"-C", perUser_.string(), "blogs"}).out, "0\t\tMine\n");

    // An error names the folder it worked in.
    fs::remove(kBlogFileName);
    const test::ProcessResult noBlog = Cli({"blogs", "remove", "5"});
    EXPECT_EQ(noBlog.status, 1);
    EXPECT_NE(noBlog.err.find("(folder " + perUser_.string() + ")"), std::string::npos) << noBlog.err;
    // A folder that is not there is named as given, in the command line's own English.
    for (const std::string& given : {std::string("nowhere"), std::string("/nonexistent")}) {
        const test::ProcessResult noFolder = Cli({"-C", given, "blogs"});
        EXPECT_EQ(noFolder.status, 2);
        EXPECT_EQ(noFolder.err, "corvalle-cli: no such folder: " + fs::absolute(given).string() + "\n");
    }
}

TEST_F(CliFolderTest, EveryFileIsReadAndWrittenInTheFolderWhileTheCurrentOneIsLeftAlone) {
    // The command line never moves into its folder: a relative -C, from an empty current
    // folder, gets every file of every command, and the current folder gets none.
    test::LoopbackServer server;
    fs::create_directory("work");
    test::WriteFile(fs::path("work") / kServerFileName, server.url("/RPC2") + "\r\n");
    const std::vector<std::vector<std::string>> commands = {
        {"blogs", "add", "--", "", "No site"},
        {"config", "ping.min-interval", "30"},
        {"toolinfo", "create", "--title", "T", "--start-page", "about:blank"},
        {"send", "--server", server.url("/RPC2"), "--site", "http://blog.example/", "--title", "B"},
        {"ping", "--wait", "0"},
        {"log"},
    };
    for (std::vector<std::string> args : commands) {
        args.insert(args.begin(), {"-C", "work"});
        const test::ProcessResult r = Cli(args);
        EXPECT_NE(r.status, 2) << args[2] << ": " << r.err;
    }
    for (const char* name : {kBlogFileName, kAnnounceFileName, kToolInfoFileName, kScratchFileName, kRunLogFileName})
        EXPECT_TRUE(fs::exists(fs::path("work") / name)) << name;
    std::vector<fs::path> here;
    for (const auto& entry : fs::directory_iterator(".")) here.push_back(entry.path().filename());
    EXPECT_EQ(here, std::vector<fs::path>{"work"}) << "nothing else in the current folder";
}

}  // namespace
}  // namespace corvalle
