// Where the window works: a named folder (seeded while it holds no toolinfo.dat), the
// current folder holding toolinfo.dat, or the per-user folder made and seeded once.
#include "support/work_dir.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <map>

namespace corvalle {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class WorkFolderTest : public test::InWorkDir {
protected:
    std::map<std::string, std::string> env_;
    fs::path seed_ = fs::absolute("seed");
    fs::path current_ = fs::absolute("launched-here");

    void SetUp() override {
        fs::create_directories(seed_);
        fs::create_directories(current_);
        WriteFile(seed_ / "toolinfo.dat", "seed toolinfo");
        WriteFile(seed_ / "ping.txt", "http://rpc.example/\n");
        env_["HOME"] = fs::absolute("home").string();
    }
    WorkFolder Choose(std::optional<std::string> argument = std::nullopt) {
        return ChooseWorkFolder(argument, current_, [this](const char* name) -> const char* {
            auto it = env_.find(name);
            return it == env_.end() ? nullptr : it->second.c_str();
        }, seed_);
    }
};

TEST_F(WorkFolderTest, ANamedFolderGetsTheStarterFilesOnlyWhileItHoldsNoToolInformation) {
    // What the folder holds before -> what it holds after, byte for byte.
    using Files = std::map<std::string, std::string>;
    const struct {
        const char* what;
        Files before, after;
        bool seeded;
    } cases[] = {
        {"a new, empty folder", {}, {{"toolinfo.dat", "seed toolinfo"}, {"ping.txt", "http://rpc.example/\n"}}, true},
        {"a folder the command line made",
         {{"rssdata.dat", "blogs"}, {"ping.txt", "http://mine.example/\r\n"}},
         {{"rssdata.dat", "blogs"}, {"ping.txt", "http://mine.example/\r\n"}, {"toolinfo.dat", "seed toolinfo"}},
         true},
        {"a folder made on Windows, without a server list",
         {{"toolinfo.dat", "from Windows"}, {"rssdata.dat", "blogs"}},
         {{"toolinfo.dat", "from Windows"}, {"rssdata.dat", "blogs"}},
         false},
        {"a folder with a broken tool information", {{"toolinfo.dat", ""}}, {{"toolinfo.dat", ""}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("mine");
        fs::create_directory("mine");
        for (const auto& [name, bytes] : c.before) WriteFile(fs::path("mine") / name, bytes);
        WorkFolder chosen = Choose("../mine");
        EXPECT_FALSE(chosen.problem);
        EXPECT_EQ(fs::canonical(chosen.folder), fs::canonical("mine"));
        EXPECT_EQ(chosen.seeded, c.seeded);
        Files after;
        for (const auto& entry : fs::directory_iterator("mine"))
            after[entry.path().filename().string()] = ReadFile(entry.path());
        EXPECT_EQ(after, c.after);
    }
    EXPECT_FALSE(fs::exists("home/.local/share/corvalle")) << "a named folder is not the per-user one";

    WorkFolder missing = Choose("nowhere");
    ASSERT_TRUE(missing.problem);
    EXPECT_EQ(missing.problem->kind, FolderProblem::Kind::Missing);
    EXPECT_EQ(missing.folder, current_ / "nowhere") << "the problem names the folder given";
    EXPECT_FALSE(fs::exists(current_ / "nowhere")) << "a folder given is never made";
}

TEST_F(WorkFolderTest, TheCurrentFolderIsUsedWhenItHoldsToolInformation) {
    WriteFile(current_ / "toolinfo.dat", "from Windows");
    WorkFolder chosen = Choose();
    EXPECT_EQ(chosen.folder, current_);
    EXPECT_FALSE(chosen.seeded);
    EXPECT_FALSE(fs::exists("home/.local/share/corvalle"));
}

TEST_F(WorkFolderTest, ThePerUserFolderIsMadeAndItsMissingFilesSeededNeverOverwritten) {
    WorkFolder first = Choose();
    EXPECT_EQ(first.folder, fs::absolute("home/.local/share/corvalle"));
    EXPECT_TRUE(first.seeded);
    EXPECT_EQ(ReadFile(first.folder / "toolinfo.dat"), "seed toolinfo");
    EXPECT_EQ(ReadFile(first.folder / "ping.txt"), "http://rpc.example/\n");
    EXPECT_EQ(fs::status(first.folder).permissions() & fs::perms::all, fs::perms::owner_all);

    // The user edits the list: it stays as it is. A tool information that went missing
    // (the command line made the folder, say) comes back.
    WriteFile(first.folder / "ping.txt", "http://mine.example/\n");
    fs::remove(first.folder / "toolinfo.dat");
    WorkFolder again = Choose();
    EXPECT_EQ(again.folder, first.folder);
    EXPECT_TRUE(again.seeded);
    EXPECT_EQ(ReadFile(again.folder / "ping.txt"), "http://mine.example/\n");
    EXPECT_EQ(ReadFile(again.folder / "toolinfo.dat"), "seed toolinfo");
    EXPECT_FALSE(Choose().seeded) << "nothing missing, nothing seeded";
}

TEST_F(WorkFolderTest, TheCommandLineWorksWhereTheWindowDoesAndSeedsOnlyItsServerList) {
    auto cli = [this](std::optional<std::string> argument) {
        return ChooseCliFolder(argument, current_, [this](const char* name) -> const char* {
            auto it = env_.find(name);
            return it == env_.end() ? nullptr : it->second.c_str();
        }, "http://starter.example/\r\n");
    };
    // -C DIR, as it is, nothing seeded.
    fs::create_directory("mine");
    WorkFolder named = cli("../mine");
    EXPECT_EQ(fs::canonical(named.folder), fs::canonical("mine"));
    EXPECT_TRUE(fs::is_empty("mine"));
    EXPECT_TRUE(cli("nowhere").problem);
    // Not the current folder while it holds no blog file: the per-user folder, made and
    // given a server list, as the window would be.
    WorkFolder perUser = cli(std::nullopt);
    EXPECT_EQ(perUser.folder, fs::absolute("home/.local/share/corvalle"));
    EXPECT_TRUE(perUser.seeded);
    EXPECT_EQ(ReadFile(perUser.folder / "ping.txt"), "http://starter.example/\r\n");
    EXPECT_FALSE(fs::exists(perUser.folder / "toolinfo.dat")) << "the window's to seed";
    EXPECT_EQ(fs::status(perUser.folder).permissions() & fs::perms::all, fs::perms::owner_all);
    WriteFile(perUser.folder / "ping.txt", "http://mine.example/\n");
    EXPECT_FALSE(cli(std::nullopt).seeded);
    EXPECT_EQ(ReadFile(perUser.folder / "ping.txt"), "http://mine.example/\n") << "never written over";
    // The window then seeds its tool information into the folder the command line made.
    EXPECT_TRUE(Choose().seeded);
    EXPECT_EQ(ReadFile(perUser.folder / "toolinfo.dat"), "seed toolinfo");
    // A current folder with a blog file is used as it is.
    WriteFile(current_ / "rssdata.dat", "");
    EXPECT_EQ(cli(std::nullopt).folder, current_);
}

TEST_F(WorkFolderTest, XdgDataHomeIsHonouredWhenAbsolute) {
    env_["XDG_DATA_HOME"] = fs::absolute("xdg").string();
    EXPECT_EQ(Choose().folder, fs::absolute("xdg/corvalle"));
    fs::remove_all("xdg");
    env_["XDG_DATA_HOME"] = "relative/path";
    EXPECT_EQ(Choose().folder, fs::absolute("home/.local/share/corvalle"));
}

}  // namespace
}  // namespace corvalle
