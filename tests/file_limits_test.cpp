// The limits on the working folder's files at their value and one byte past it, through
// the library and through corvalle-cli: ping.txt up to 1 MiB, rssdata.dat up to
// 128 MiB, and each field of a blog up to 1023 bytes in Shift_JIS.
#include "blog_list.h"
#include "codepage.h"
#include "server_list.h"
#include "support/file_result.h"
#include "support/cli.h"
#include "support/run_process.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace corvalle {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

test::ProcessResult Cli(const std::vector<std::string>& args) { return test::RunCli(args); }

// What one way of reading a file made of it: the entries it found, or why it refused.
struct Read {
    // For the library this is what the loader filled in. For the command line it is the lines of
    // stdout. Every refused read is expected to leave it empty.
    std::vector<std::string> entries;
    // Set only when the reader refused the file, so an unset value means the file was read.
    std::optional<std::string> refusal;
};

// Pairs a name for SCOPED_TRACE with a way to read the current file, so each size case runs
// through the library and through corvalle-cli alike.
struct Reader {
    const char* name;
    std::function<Read()> read;
};

// On a non-zero exit, stdout is dropped and stderr becomes the refusal. If stderr is empty, the
// text "exit N" is used instead, so a failed run still gives a message to search and print.
Read FromCli(const std::vector<std::string>& args) {
    test::ProcessResult r = Cli(args);
    if (r.status != 0) return {{}, r.err.empty() ? "exit " + std::to_string(r.status) : r.err};
    return {test::Lines(r.out), std::nullopt};
}

class FileLimitsTest : public test::InWorkDir {};

TEST_F(FileLimitsTest, ServerListUpToOneMebibyteIsReadAndOneByteMoreIsRefused) {
    const Reader readers[] = {
        {"LoadPingServers",
         [] {
             Read read;
             // LoadPingServers fills read.entries in place, and whatever test::Why makes of its
             // result becomes the refusal.
             read.refusal = test::Why(LoadPingServers(read.entries, kServerFileName));
             return read;
         }},
        {"corvalle-cli servers", [] { return FromCli({"servers"}); }},
    };
    // Both lines end in CRLF while the expected entries do not, so the readers must strip the CR.
    // The first line is 27 bytes and the last is 26, so the padding of newlines is size minus 53
    // bytes.
    const std::string first = "http://first.example/RPC2\r\n", last = "http://last.example/RPC2\r\n";
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        for (std::size_t size : {kMaxServerFileBytes, kMaxServerFileBytes + 1}) {
            // Empty lines between the first server and the last, which is read only when
            // the whole file is.
            WriteFile(kServerFileName, first + std::string(size - first.size() - last.size(), '\n') + last);
            // Checks that WriteFile wrote exactly `size` bytes, so the case really sits at the
            // limit or one byte past it.
            ASSERT_EQ(fs::file_size(kServerFileName), size);
            Read read = reader.read();
            if (size == kMaxServerFileBytes) {
                EXPECT_FALSE(read.refusal) << *read.refusal;
                // The newlines in between add no entries; the last server proves the reader
                // reached the final bytes.
                EXPECT_EQ(read.entries, (std::vector<std::string>{"http://first.example/RPC2", "http://last.example/RPC2"}));
            } else {
                ASSERT_TRUE(read.refusal);
                EXPECT_NE(read.refusal->find("1 MiB"), std::string::npos) << *read.refusal;
                // Past the limit, even the first server, which lies in the first bytes, must not
                // come back: the file is refused whole.
                EXPECT_TRUE(read.entries.empty());
            }
        }
    }
}

// A record at the start and one at the end of a sparse file of `size` bytes.
void SparseBlogFile(std::uintmax_t size) {
    // Truncating and then resizing leaves a file of `size` bytes that read as zeros, without
    // writing them all.
    WriteFile(kBlogFileName, "");
    fs::resize_file(kBlogFileName, size);
    // Add returns nothing on success. The two records sit back to back in records(), so the second
    // starts sizeof(BLOGINFO) bytes after the first.
    BlogList ends;
    ASSERT_FALSE(ends.Add("http://first.example/", "first"));
    ASSERT_FALSE(ends.Add("http://last.example/", "last"));
    const auto* record = reinterpret_cast<const char*>(ends.records().data());
    // No O_TRUNC, so the length set by resize_file is kept.
    const int fd = ::open(kBlogFileName, O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // This is the offset of the last whole record. For example, with records of R bytes and size
    // 10R+5, it is 9R, and the 5 trailing bytes stay zero.
    const off_t lastRecord = static_cast<off_t>((size / sizeof(BLOGINFO) - 1) * sizeof(BLOGINFO));
    EXPECT_EQ(::pwrite(fd, record, sizeof(BLOGINFO), 0), static_cast<ssize_t>(sizeof(BLOGINFO)));
    EXPECT_EQ(::pwrite(fd, record + sizeof(BLOGINFO), sizeof(BLOGINFO), lastRecord), static_cast<ssize_t>(sizeof(BLOGINFO)));
    ::close(fd);
}

TEST_F(FileLimitsTest, BlogFileUpTo128MebibytesIsReadAndOneByteMoreIsRefused) {
    const Reader readers[] = {
        {"BlogList::Load",
         [] {
             BlogList list;
             Read read;
             read.refusal = test::Why(list.Load(kBlogFileName));
             // Collects each loaded record's URL, so the count and both ends can be compared with
             // the CLI's output.
             for (std::size_t i = 0; i < list.size(); ++i) read.entries.push_back(list.Url(i));
             return read;
         }},
        {"corvalle-cli blogs",
         [] {
             Read read = FromCli({"blogs"});
             // Keeps the text between the first tab and the last tab of each output line as the
             // URL.
             for (std::string& line : read.entries) line = line.substr(line.find('\t') + 1, line.rfind('\t') - line.find('\t') - 1);
             return read;
         }},
    };
    // Every zero-filled record between the two written ones counts as an entry, and the trailing
    // part record counts as none.
    const std::size_t records = kMaxBlogFileBytes / sizeof(BLOGINFO);  // and a part record
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        for (std::uintmax_t size : {kMaxBlogFileBytes, kMaxBlogFileBytes + 1}) {
            SparseBlogFile(size);
            Read read = reader.read();
            if (size == kMaxBlogFileBytes) {
                EXPECT_FALSE(read.refusal) << *read.refusal;
                ASSERT_EQ(read.entries.size(), records);
                // The first and last URLs show that the whole file was read, up to its last whole
                // record.
                EXPECT_EQ(read.entries.front(), "http://first.example/");
                EXPECT_EQ(read.entries.back(), "http://last.example/");
            } else {
                ASSERT_TRUE(read.refusal);
                EXPECT_NE(read.refusal->find("128 MiB"), std::string::npos) << *read.refusal;
                // One byte past the limit, nothing is returned, not even the record at offset 0.
                EXPECT_TRUE(read.entries.empty());
            }
        }
    }
}

TEST_F(FileLimitsTest, ABlogThatWouldTakeTheFilePast128MebibytesIsRefusedAndTheFileKept) {
    // This is the largest multiple of the record size not above the limit, so one more record
    // would pass it.
    const std::uintmax_t full = kMaxBlogFileBytes / sizeof(BLOGINFO) * sizeof(BLOGINFO);  // every whole record that fits
    SparseBlogFile(full);
    const test::ProcessResult r = test::RunCli({"blogs", "add", "http://one.more/", "x"}, 60);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("128 MiB"), std::string::npos) << r.err;
    // An unchanged size shows that the refused add neither appended to the file nor rewrote it.
    EXPECT_EQ(fs::file_size(kBlogFileName), full) << "a list that could not be read back is never written";
}

// What one way of adding a blog made of a URL and a title typed in UTF-8.
struct Added {
    std::optional<std::string> refusal;
    // Compared with Utf8ToCp932 of what was typed, so the stored bytes must be the converted ones.
    std::string url, title;  // as stored, in Shift_JIS
};

struct Adder {
    const char* name;
    std::function<Added(const std::string& url, const std::string& title)> add;
};

// Turns Add's optional refusal into its text. On success, exactly one blog must be stored, and its
// fields are returned.
Added FromList(const BlogList& list, std::optional<AddRefusal> refusal) {
    if (refusal) return {RefusalText(*refusal), {}, {}};
    EXPECT_EQ(list.size(), 1u);
    return {std::nullopt, list.Url(0), list.Title(0)};
}

// `text` with its first characters replaced by "http://b.example/", one for one.
std::string AsHttpUrl(const std::string& text) {
    const std::string prefix = "http://b.example/";
    std::size_t at = 0;
    for (std::size_t chars = 0; chars < prefix.size(); ++chars)
        do ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
    return prefix + text.substr(at);
}

TEST_F(FileLimitsTest, FieldsUpTo1023BytesInShiftJisAreStoredAndOneByteMoreIsRefused) {
    const Adder adders[] = {
        {"BlogList::Add, in Shift_JIS",
         [](const std::string& url, const std::string& title) {
             BlogList list;
             // The test texts all convert, so value() is not expected to throw here.
             auto refusal = list.Add(Utf8ToCp932(url).value(), Utf8ToCp932(title).value());
             return FromList(list, std::move(refusal));
         }},
        {"BlogList::AddTyped",
         [](const std::string& url, const std::string& title) {
             BlogList list;
             // AddTyped takes the UTF-8 text and converts it itself.
             auto refusal = list.AddTyped(url, title);
             return FromList(list, std::move(refusal));
         }},
        {"corvalle-cli blogs add",
         [](const std::string& url, const std::string& title) {
             // Each run starts with no file, so a successful add leaves exactly the one blog that
             // FromList expects.
             fs::remove(kBlogFileName);
             test::ProcessResult r = Cli({"blogs", "add", "--", url, title});
             BlogList list;
             // Load must succeed even after a refused add; the list is then checked to be empty.
             EXPECT_TRUE(list.Load(kBlogFileName));
             if (r.status != 0) {
                 EXPECT_EQ(r.status, 1);
                 EXPECT_TRUE(list.empty()) << "nothing is stored";
                 return Added{r.err, {}, {}};
             }
             return FromList(list, std::nullopt);
         }},
    };
    auto times = [](const char* text, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += text;
        return out;
    };
    // 日 is 2 bytes in Shift_JIS and 3 in UTF-8; ｱ (half-width) is 1 and 3.
    struct Case {
        const char* name;
        std::string text;  // UTF-8
        std::size_t cp932Bytes;
    } cases[] = {
        {"1023 ASCII bytes", std::string(1023, 'a'), 1023},
        {"1024 ASCII bytes", std::string(1024, 'a'), 1024},
        {"a two-byte character ending at byte 1023", std::string(1021, 'a') + "日", 1023},
        {"a two-byte character straddling the limit", std::string(1022, 'a') + "日", 1024},
        {"1023 half-width katakana, 3069 bytes in UTF-8", times("ｱ", 1023), 1023},
        {"1024 half-width katakana", times("ｱ", 1024), 1024},
    };
    for (const Adder& adder : adders) {
        for (const Case& c : cases) {
            for (const bool isUrl : {true, false}) {
                SCOPED_TRACE(std::string(adder.name) + ": " + c.name + (isUrl ? " as the site URL" : " as the title"));
                // A site URL must be an http(s) URL: its first characters become one, each
                // one byte in Shift_JIS, so the count stays.
                const std::string url = isUrl ? AsHttpUrl(c.text) : "http://blog.example/";
                const std::string title = isUrl ? "title" : c.text;
                // Checks the table's byte count before adding, so a wrong case fails here rather
                // than as a puzzling refusal or acceptance.
                ASSERT_EQ(Utf8ToCp932(isUrl ? url : title)->size(), c.cp932Bytes);
                Added added = adder.add(url, title);
                // The limit is on Shift_JIS bytes, not UTF-8 bytes. For example, 1021 a's followed
                // by 日 are 1024 bytes in UTF-8 but 1023 in Shift_JIS, and are stored.
                if (c.cp932Bytes <= 1023) {
                    EXPECT_FALSE(added.refusal) << *added.refusal;
                    EXPECT_EQ(added.url, Utf8ToCp932(url));
                    EXPECT_EQ(added.title, Utf8ToCp932(title));
                } else {
                    ASSERT_TRUE(added.refusal);
                    EXPECT_NE(added.refusal->find("1023"), std::string::npos) << *added.refusal;
                    // The refusal must name both the limit and the field that passed it.
                    EXPECT_NE(added.refusal->find(isUrl ? "site URL" : "title"), std::string::npos) << *added.refusal;
                }
            }
        }
    }
}

}  // namespace
}  // namespace corvalle
