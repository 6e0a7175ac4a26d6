/*
 * Tests reading the fixed 2832-byte tool-information record and the ping server list from files in
 * a scratch working folder. Records are built in plain form and passed through Unscramble before
 * being written, so LoadToolInfo reads them as they would lie on disk. A failure comes back as a
 * StartupProblem whose exit status comes from ExitStatusOf. MakeToolInfo with ScrambledBytes is
 * checked to write exactly what the loader reads.
 */
#include "server_list.h"
#include "support/file_result.h"
#include "support/work_dir.h"
#include "toolinfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace corvalle {
namespace {

using test::WriteFile;

// Applying Unscramble to plain bytes scrambles them, because flipping the same bits twice restores
// each byte.
std::string Scramble(std::string plain) {
    Unscramble(plain.data(), static_cast<int>(plain.size()));
    return plain;
}

std::string PlainRecord(const std::string& title, const std::string& startPage, std::int32_t flag,
                        const std::string& message) {
    // Record layout: 264 reserved bytes, then a 260-byte title at 264, a 256-byte start page at
    // 524, a 4-byte flag at 780 and a 2048-byte message at 784 up to 2832. Text shorter than its
    // slot leaves the rest of the slot zero.
    std::string r(2832, '\0');
    std::memset(r.data(), '\x55', 264);  // reserved bytes carry anything
    std::memcpy(r.data() + 264, title.data(), title.size());
    std::memcpy(r.data() + 524, startPage.data(), startPage.size());
    std::memcpy(r.data() + 780, &flag, 4);
    std::memcpy(r.data() + 784, message.data(), message.size());
    return r;
}

class ToolInfoTest : public test::InWorkDir {};

TEST(Unscramble, InvertsBitsSevenAndFive) {
    unsigned char bytes[] = {0xE1, 0xC1, 0xA0, 0x00};
    // Each byte is XORed with 0xA0, so 0xE1 becomes 0x41, 0xC1 becomes 0x61 and 0xA0 becomes zero.
    Unscramble(bytes, 3);
    EXPECT_EQ(bytes[0], 0x41);
    EXPECT_EQ(bytes[1], 0x61);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x00) << "only `length` bytes change";
    Unscramble(bytes, 0);
    Unscramble(bytes, -5);
    EXPECT_EQ(bytes[0], 0x41);
}

TEST_F(ToolInfoTest, LoadsTheFieldsOfAScrambledRecord) {
    WriteFile(kToolInfoFileName, Scramble(PlainRecord("\x83\x65\x83\x58\x83\x67", "http://start.example/", 1, "Hello")));
    auto loaded = LoadToolInfo(kToolInfoFileName);
    ASSERT_TRUE(loaded);
    const TOOLINFO& info = *loaded;
    EXPECT_EQ(ToolInfoTitle(info), "\x83\x65\x83\x58\x83\x67");
    EXPECT_EQ(ToolInfoStartPage(info), "http://start.example/");
    EXPECT_EQ(info.nMessageFlag, 1);
    EXPECT_EQ(ToolInfoMessage(info), "Hello");
    EXPECT_FALSE(CheckStartPage(info));
}

// No file means ToolInfoMissing, and any file shorter than 2832 bytes, an empty one included,
// means ToolInfoBroken; both exit with status 1. Bytes past 2832 are ignored.
TEST_F(ToolInfoTest, SizeAndPresenceDecideTheStartUpFailure) {
    struct Case {
        int bytes;  // -1: no file
        std::optional<StartupProblem> problem;
        int status;
    } cases[] = {
        {-1, StartupProblem::ToolInfoMissing, 1},
        {0, StartupProblem::ToolInfoBroken, 1},
        {2831, StartupProblem::ToolInfoBroken, 1},
        {2832, std::nullopt, 0},
        {2900, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(kToolInfoFileName);
        if (c.bytes >= 0) {
            std::string file = Scramble(PlainRecord("t", "http://s/", 0, ""));
            file.resize(static_cast<std::size_t>(c.bytes), '\x11');
            WriteFile(kToolInfoFileName, file);
        }
        auto loaded = LoadToolInfo(kToolInfoFileName);
        if (c.problem) {
            ASSERT_FALSE(loaded) << c.bytes;
            EXPECT_EQ(loaded.error(), *c.problem);
            EXPECT_EQ(ExitStatusOf(loaded.error()), c.status);
        } else {
            ASSERT_TRUE(loaded) << c.bytes;
            EXPECT_EQ(ToolInfoStartPage(*loaded), "http://s/");
        }
    }
}

TEST_F(ToolInfoTest, AllA0RecordHasNoMessageAndAnEmptyStartPage) {
    // XOR with 0xA0 turns every byte to zero, so the flag reads 0 and the start page is empty,
    // which CheckStartPage reports with exit status 255.
    WriteFile(kToolInfoFileName, std::string(2832, '\xA0'));
    auto loaded = LoadToolInfo(kToolInfoFileName);
    ASSERT_TRUE(loaded);
    const TOOLINFO& info = *loaded;
    EXPECT_EQ(info.nMessageFlag, 0);
    auto problem = CheckStartPage(info);
    ASSERT_EQ(problem, StartupProblem::StartPageEmpty);
    EXPECT_EQ(ExitStatusOf(*problem), 255);
}

TEST_F(ToolInfoTest, UnterminatedFieldsAreCutAtTheirFieldEnd) {
    std::string plain(2832, 'x');
    // Only the flag is zeroed, so no text field holds a terminator and each one is read up to the
    // end of its own slot.
    std::memset(plain.data() + 780, 0, 4);
    WriteFile(kToolInfoFileName, Scramble(plain));
    const TOOLINFO info = LoadToolInfo(kToolInfoFileName).value();
    EXPECT_EQ(ToolInfoTitle(info), std::string(260, 'x'));
    EXPECT_EQ(ToolInfoStartPage(info), std::string(256, 'x'));
    EXPECT_EQ(ToolInfoMessage(info), std::string(2048, 'x'));
}

TEST(MakeToolInfo, WritesWhatTheLoaderReadsAndRefusesOversizedFields) {
    auto made = MakeToolInfo("T", "http://s/", std::string("M"));
    ASSERT_TRUE(std::holds_alternative<TOOLINFO>(made));
    std::string bytes = ScrambledBytes(std::get<TOOLINFO>(made));
    ASSERT_EQ(bytes.size(), 2832u);
    // MakeToolInfo leaves the reserved bytes zero, so the expected record swaps PlainRecord's 0x55
    // filler for zeros. A message that is given sets the flag to 1, and no message sets it to 0.
    EXPECT_EQ(bytes, Scramble(PlainRecord("T", "http://s/", 1, "M").replace(0, 264, 264, '\0')));
    EXPECT_EQ(std::get<TOOLINFO>(MakeToolInfo("T", "u", std::nullopt)).nMessageFlag, 0);

    // Each field takes at most one byte less than its slot; at the full slot width MakeToolInfo
    // refuses and names the field.
    EXPECT_TRUE(std::holds_alternative<TOOLINFO>(MakeToolInfo(std::string(259, 't'), std::string(255, 's'), std::string(2047, 'm'))));
    EXPECT_EQ(std::get<std::string>(MakeToolInfo(std::string(260, 't'), "s", std::nullopt)), "title");
    EXPECT_EQ(std::get<std::string>(MakeToolInfo("t", std::string(256, 's'), std::nullopt)), "start page");
    EXPECT_EQ(std::get<std::string>(MakeToolInfo("t", "s", std::string(2048, 'm'))), "message");
}

class ServerListTest : public test::InWorkDir {
protected:
    std::vector<std::string> Load(const std::string& file) {
        WriteFile(kServerFileName, file);
        std::vector<std::string> servers;
        EXPECT_TRUE(LoadPingServers(servers, kServerFileName));
        return servers;
    }
};

// A line is kept only if more than five bytes remain after its line end, any lone CR and
// surrounding spaces and tabs are removed. Duplicates stay, and a byte-order mark is dropped only
// at the very start of the file.
TEST_F(ServerListTest, KeepsLinesLongerThanFiveBytesWithoutLineEnds) {
    using V = std::vector<std::string>;
    struct Case {
        std::string file;
        V servers;
    } cases[] = {
        {"http://a/1\r\nhttp://b/2\r\nhttp://c/3\r\n", {"http://a/1", "http://b/2", "http://c/3"}},
        {"http://a/1\nhttp://a/1\n", {"http://a/1", "http://a/1"}},
        {"12345\n123456\n\n\r\n      \n", {"123456"}},
        {"http://last/no-line-end", {"http://last/no-line-end"}},
        {"ab\rcdef\n", {"abcdef"}},
        {" http://a/ \t\n\thttp://b/\r\n", {"http://a/", "http://b/"}},
        {"\xEF\xBB\xBFhttp://bom/\nhttp://c/\n", {"http://bom/", "http://c/"}},
        {"http://a/\n\xEF\xBB\xBFhttp://b/\n", {"http://a/", "\xEF\xBB\xBFhttp://b/"}},
        {"  12345  \n", {}},
        {"\xEF\xBB\xBFhttp://bom/\nhttp://c/\n", {"http://bom/", "http://c/"}},
        {"http://a/\n\xEF\xBB\xBFhttp://b/\n", {"http://a/", "\xEF\xBB\xBFhttp://b/"}},
        {"  12345  \n", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Load(c.file), c.servers) << c.file;
}

TEST_F(ServerListTest, LongLinesAreReadInPiecesOf1023Bytes) {
    auto servers = Load(std::string(2500, 'h') + "\r\n");
    ASSERT_EQ(servers.size(), 3u);
    EXPECT_EQ(servers[0].size(), 1023u);
    EXPECT_EQ(servers[1].size(), 1023u);
    // 2500 bytes read in pieces of 1023 give 1023 + 1023 + 454, and the line end is not part of
    // the last piece.
    EXPECT_EQ(servers[2].size(), 454u);
}

TEST_F(ServerListTest, MissingFileAddsNothing) {
    std::vector<std::string> servers = {"kept"};
    EXPECT_TRUE(LoadPingServers(servers, kServerFileName));
    EXPECT_EQ(servers, std::vector<std::string>{"kept"});
}

TEST_F(ServerListTest, OversizedOrUnreadableFileIsRefusedWithAReason) {
    std::vector<std::string> servers;
    WriteFile(kServerFileName, "");
    // One byte over kMaxServerFileBytes is enough for a refusal whose reason names the 1 MiB
    // limit.
    std::filesystem::resize_file(kServerFileName, kMaxServerFileBytes + 1);
    auto tooLarge = test::Why(LoadPingServers(servers, kServerFileName));
    ASSERT_TRUE(tooLarge);
    EXPECT_NE(tooLarge->find("larger than 1 MiB"), std::string::npos);
    std::filesystem::remove(kServerFileName);
    std::filesystem::create_directory(kServerFileName);
    // A folder in the file's place fails and adds nothing to the list.
    EXPECT_FALSE(LoadPingServers(servers, kServerFileName)) << "a folder in its place cannot be read";
    EXPECT_TRUE(servers.empty());
}

}  // namespace
}  // namespace corvalle
