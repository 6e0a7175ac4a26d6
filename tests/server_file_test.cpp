// Typed server lines and saving "ping.txt": what is refused, and a list made on Windows
// that reads the same after the window saved it.
#include "server_list.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corvalle {
namespace {

using test::ReadFile;
using test::WriteFile;

TEST(ServerLineTest, OnlyHttpUrlsThatFitAreTaken) {
    const std::string longest = "http://rpc.example/" + std::string(kMaxServerLineBytes - 19, 'x');
    struct Case {
        std::string typed;
        std::optional<ServerLineError> error;
        std::string stored;
    } cases[] = {
        {"http://rpc.example/RPC2", {}, "http://rpc.example/RPC2"},
        {" \thttps://rpc.example:8443/ping?x=1 ", {}, "https://rpc.example:8443/ping?x=1"},
        {"HTTP://RPC.EXAMPLE/", {}, "HTTP://RPC.EXAMPLE/"},
        {"http://rpc.example/ピン", {}, "http://rpc.example/\x83\x73\x83\x93"},  // stored in Shift_JIS
        {longest, {}, longest},
        {longest + "x", ServerLineError::TooLong, ""},
        // a character of two bytes in Shift_JIS takes the line past the limit
        {longest.substr(0, longest.size() - 1) + "ピ", ServerLineError::TooLong, ""},
        {"http://rpc.example/😀", ServerLineError::NotCp932, ""},
        {"ftp://rpc.example/", ServerLineError::NotHttpUrl, ""},
        {"rpc.example/RPC2", ServerLineError::NotHttpUrl, ""},
        {"http://", ServerLineError::NotHttpUrl, ""},
        {"http://rpc example/", ServerLineError::NotHttpUrl, ""},
        {"http://rpc.example/\x01", ServerLineError::NotHttpUrl, ""},
        {"", ServerLineError::NotHttpUrl, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const ServerLineCheck check = CheckServerLine(c.typed);
        EXPECT_EQ(check.error, c.error);
        if (!c.error) {
            EXPECT_EQ(check.cp932, c.stored);
        }
    }
}

TEST(ServerLineTest, PastedLinesAreCheckedOneByOne) {
    EXPECT_EQ(TypedLines("http://a.example/\r\n\n  \t \nhttp://b.example/\rhttp://c.example/"),
              (std::vector<std::string>{"http://a.example/", "http://b.example/", "http://c.example/"}))
        << "CR LF, LF and CR end lines; lines of blanks are left out";
    EXPECT_TRUE(TypedLines("").empty());
    EXPECT_EQ(TypedLines("http://one.example/"), std::vector<std::string>{"http://one.example/"});

    const std::vector<std::string> listed = {"http://listed.example/RPC2", "http://rpc.example/\x83\x73\x83\x93"};
    const ServerAdditions got = CheckServerLines(
        {"http://new.example/RPC2", " http://listed.example/RPC2 ", "ftp://files.example/", "http://rpc.example/ピン",
         "http://new.example/RPC2", "https://second.example/", "http://x.example/😀"},
        listed);
    EXPECT_EQ(got.accepted, (std::vector<std::string>{"http://new.example/RPC2", "https://second.example/"}));
    ASSERT_EQ(got.refused.size(), 5u);
    const std::pair<std::string, ServerLineError> refused[] = {
        {"http://listed.example/RPC2", ServerLineError::Listed},
        {"ftp://files.example/", ServerLineError::NotHttpUrl},
        {"http://rpc.example/ピン", ServerLineError::Listed},  // listed in Shift_JIS
        {"http://new.example/RPC2", ServerLineError::Listed},  // earlier in what was typed
        {"http://x.example/😀", ServerLineError::NotCp932},
    };
    for (std::size_t i = 0; i < got.refused.size(); ++i) {
        EXPECT_EQ(got.refused[i].typed, refused[i].first) << i;
        EXPECT_EQ(got.refused[i].error, refused[i].second) << i;
    }
}

class ServerFileTest : public test::InWorkDir {};

TEST_F(ServerFileTest, AListMadeOnWindowsReadsTheSameAfterASave) {
    // CR LF, Shift_JIS, a byte-order mark, blank and short lines, blanks around a line,
    // a line longer than a piece, a byte that is not Shift_JIS, and a second line that
    // starts with the byte-order mark's bytes.
    const std::string original = std::string("\xEF\xBB\xBF") + "http://rpc.example/RPC2\r\n\r\nshort\r\n" +
                                 "  http://rpc.example/\x83\x73\x83\x93  \r\n" + "http://long.example/" +
                                 std::string(2000, 'y') + "\r\n" + "http://odd.example/\xFF\xFE\n" +
                                 "\xEF\xBB\xBFhttp://bom.example/\r\n" + "http://no-line-end.example/";
    WriteFile(kServerFileName, original);
    ::chmod(kServerFileName, 0640);
    std::vector<std::string> loaded;
    ASSERT_TRUE(LoadPingServers(loaded, kServerFileName));
    ASSERT_EQ(loaded.size(), 7u);

    ASSERT_TRUE(SavePingServers(kServerFileName, loaded, &loaded));
    const std::string saved = ReadFile(kServerFileName);
    for (std::size_t at = saved.find('\n'); at != std::string::npos; at = saved.find('\n', at + 1))
        EXPECT_EQ(saved[at - 1], '\r') << "every line ends in CR LF";
    std::vector<std::string> again;
    ASSERT_TRUE(LoadPingServers(again, kServerFileName));
    EXPECT_EQ(again, loaded);
    struct stat info {};
    ASSERT_EQ(::stat(kServerFileName, &info), 0);
    // Lines that do not parse as URLs may hold a secret nobody can find: the list becomes
    // its owner's alone (a list of plain URLs keeps its mode: private_url_test.cpp).
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Lines starting with the byte-order mark's bytes stay, first or not.
    std::vector<std::string> bomFirst = {"\xEF\xBB\xBFhttp://bom.example/", "http://b.example/"};
    ASSERT_TRUE(SavePingServers(kServerFileName, bomFirst));
    again.clear();
    ASSERT_TRUE(LoadPingServers(again, kServerFileName));
    EXPECT_EQ(again, bomFirst);
    ASSERT_TRUE(SavePingServers(kServerFileName, {}));
    EXPECT_EQ(ReadFile(kServerFileName), "");
}

TEST_F(ServerFileTest, ASaveNeverReplacesWhatItShouldNot) {
    namespace fs = std::filesystem;
    const std::vector<std::string> mine = {"http://mine.example/"};
    // Changed by someone else since it was read: nothing is written.
    WriteFile(kServerFileName, "http://theirs.example/\n");
    const std::vector<std::string> read = {"http://read.example/"};
    auto error = SavePingServers(kServerFileName, mine, &read);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().problem, FileProblem::ChangedMeanwhile);
    EXPECT_EQ(ReadFile(kServerFileName), "http://theirs.example/\n");

    // A file that cannot be read is not written over.
    const std::string huge(kMaxServerFileBytes + 1, 'x');
    WriteFile(kServerFileName, huge);
    error = SavePingServers(kServerFileName, mine);
    ASSERT_FALSE(error);
    EXPECT_FALSE(IsSaveStep(error.error().step)) << "the read failed";
    EXPECT_EQ(fs::file_size(kServerFileName), huge.size());

    // A folder in its place stays; a symlink is saved through to its target.
    fs::remove(kServerFileName);
    fs::create_directory(kServerFileName);
    error = SavePingServers(kServerFileName, mine);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().problem, FileProblem::NotAFile);
    EXPECT_TRUE(IsSaveStep(error.error().step)) << "the save refused";
    EXPECT_TRUE(fs::is_directory(kServerFileName));
    fs::remove(kServerFileName);
    WriteFile("real-ping.txt", "http://old.example/\n");
    fs::create_symlink("real-ping.txt", kServerFileName);
    ASSERT_TRUE(SavePingServers(kServerFileName, mine));
    EXPECT_TRUE(fs::is_symlink(kServerFileName));
    EXPECT_EQ(ReadFile("real-ping.txt"), "http://mine.example/\r\n");
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << "no temporary file left";
}

TEST_F(ServerFileTest, AddingKeepsEveryListedLineAndWritesOnlyWhatItAdds) {
    // A list made on Windows: byte-order mark, Shift_JIS, a short line, LF and CR LF.
    WriteFile(kServerFileName, "\xEF\xBB\xBFhttp://rpc.example/\x83\x73\x83\x93\r\nshort\r\nhttp://b.example/RPC2\n");
    ::chmod(kServerFileName, 0640);
    ServerAdditions result;
    std::vector<std::string> seen;
    auto adding = [&](const std::vector<std::string>& typed) {
        return [&seen, typed](const std::vector<std::string>& listed) {
            seen = listed;
            return CheckServerLines(typed, listed);
        };
    };
    ASSERT_TRUE(AddPingServers(kServerFileName, adding({"http://c.example/", "http://b.example/RPC2"}), result));
    EXPECT_EQ(seen, (std::vector<std::string>{"http://rpc.example/\x83\x73\x83\x93", "http://b.example/RPC2"}))
        << "the list as the file holds it under the lock";
    EXPECT_EQ(result.accepted, std::vector<std::string>{"http://c.example/"});
    ASSERT_EQ(result.refused.size(), 1u);
    EXPECT_EQ(result.refused[0].error, ServerLineError::Listed);
    EXPECT_EQ(ReadFile(kServerFileName),
              "http://rpc.example/\x83\x73\x83\x93\r\nhttp://b.example/RPC2\r\nhttp://c.example/\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(kServerFileName, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the mode is kept";

    // Nothing accepted: the file is not written at all.
    WriteFile(kServerFileName, "http://only.example/\n");
    ASSERT_TRUE(AddPingServers(kServerFileName, adding({"http://only.example/"}), result));
    EXPECT_TRUE(result.accepted.empty());
    EXPECT_EQ(ReadFile(kServerFileName), "http://only.example/\n") << "untouched, LF and all";

    // A missing file is made; one that cannot be read is never written over.
    std::filesystem::remove(kServerFileName);
    ASSERT_TRUE(AddPingServers(kServerFileName, adding({"https://first.example/"}), result));
    EXPECT_EQ(ReadFile(kServerFileName), "https://first.example/\r\n");
    const std::string huge(kMaxServerFileBytes + 1, 'x');
    WriteFile(kServerFileName, huge);
    auto added = AddPingServers(kServerFileName, adding({"https://more.example/"}), result);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().problem, FileProblem::TooLarge);
    EXPECT_EQ(added.error().step, FileStep::Read);
    EXPECT_EQ(std::filesystem::file_size(kServerFileName), huge.size());
}

}  // namespace
}  // namespace corvalle
