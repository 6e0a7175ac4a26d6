/*
 * Checks BlogList, which loads and saves a file of fixed 2112-byte records: a 1024-byte URL field
 * at offset 0, a 1024-byte title field at offset 1024 and a trailing piece from offset 2048. Each
 * test writes raw bytes with WriteFile, loads them, inspects them through size, Url, Title and
 * records, then often saves and compares the bytes again. Add, Remove, SetUrl and CheckBlogField
 * are checked for the fields and indexes they refuse, with Add returning a refusal on failure and
 * an empty result on success.
 */
#include "blog_list.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace corvalle {
namespace {

using test::ReadFile;
using test::WriteFile;

// A record as a Windows machine may have written it: the given fields, and non-zero
// bytes after each terminator.
std::string WindowsRecord(const std::string& url, const std::string& title, char fill = '\xCD') {
    // The whole record starts as fill, so every byte past each terminator stays non-zero and a
    // round trip shows whether those bytes survive.
    std::string r(2112, fill);
    std::memcpy(r.data(), url.data(), url.size());
    r[url.size()] = '\0';
    std::memcpy(r.data() + 1024, title.data(), title.size());
    r[1024 + title.size()] = '\0';
    // Only the first byte of the 64-byte tail is zeroed; the rest keeps the fill.
    r[2048] = '\0';
    return r;
}

// Files are written under the relative name kBlogFileName inside the InWorkDir setup.
class BlogListTest : public test::InWorkDir {};

TEST_F(BlogListTest, WindowsFileRoundTripsByteForByte) {
    // The two records use different fill bytes, so Save has to write back each record's own
    // leftover bytes rather than rebuild them.
    const std::string file = WindowsRecord("http://a.example/", "\x93\xFA\x96\x7B\x82\xCC\x83\x75\x83\x8D\x83\x4F") +
                             WindowsRecord("http://b.example/?x=1&y=2", "B", '\x01');
    WriteFile(kBlogFileName, file);
    BlogList blogs;
    ASSERT_TRUE(blogs.Load(kBlogFileName));
    ASSERT_EQ(blogs.size(), 2u);
    // The URL is read only up to its terminator, so none of the fill shows in it.
    EXPECT_EQ(blogs.Url(0), "http://a.example/");
    EXPECT_EQ(blogs.Title(0), "\x93\xFA\x96\x7B\x82\xCC\x83\x75\x83\x8D\x83\x4F");
    EXPECT_EQ(blogs.Title(1), "B");
    ASSERT_TRUE(blogs.Save(kBlogFileName));
    EXPECT_EQ(ReadFile(kBlogFileName), file);
}

TEST_F(BlogListTest, LoadsWholeRecordsOnly) {
    struct Case {
        std::size_t bytes, records;
    } cases[] = {{0, 0}, {2111, 0}, {2112, 1}, {2112 * 3 + 100, 3}};
    for (const Case& c : cases) {
        std::string file;
        // Builds bytes / 2112 whole records, and resize then pads or cuts with 'z', so 2111
        // becomes 2111 bytes of 'z' and no records.
        for (std::size_t i = 0; i < c.bytes / 2112; ++i) file += WindowsRecord("u" + std::to_string(i), "t");
        file.resize(c.bytes, 'z');
        WriteFile(kBlogFileName, file);
        BlogList blogs;
        ASSERT_TRUE(blogs.Load(kBlogFileName));
        EXPECT_EQ(blogs.size(), c.records) << c.bytes;
        ASSERT_TRUE(blogs.Save(kBlogFileName));
        EXPECT_EQ(ReadFile(kBlogFileName).size(), c.records * 2112) << "the trailing piece is dropped on save";
    }
}

TEST_F(BlogListTest, MissingFileGivesAnEmptyListAndTheFirstAddMakesOneRecord) {
    BlogList blogs;
    ASSERT_TRUE(blogs.Load(kBlogFileName));
    EXPECT_TRUE(blogs.empty());
    // Loading a file that is not there succeeds with an empty list and does not create the file.
    EXPECT_FALSE(std::filesystem::exists(kBlogFileName));
    // Add reports a refusal on failure, so false here means the record was added.
    ASSERT_FALSE(blogs.Add("", ""));
    ASSERT_TRUE(blogs.Save(kBlogFileName));
    std::string file = ReadFile(kBlogFileName);
    EXPECT_EQ(file, std::string(2112, '\0')) << "empty fields, empty tail, zero fill";
}

TEST_F(BlogListTest, NewRecordsHaveZeroFillAfterTerminators) {
    BlogList blogs;
    ASSERT_FALSE(blogs.Add("http://x/", "T"));
    const BLOGINFO& r = blogs.records()[0];
    EXPECT_STREQ(r.szUrl, "http://x/");
    EXPECT_STREQ(r.szTitle, "T");
    EXPECT_EQ(r.szTail[0], '\0');
    for (std::size_t i = 10; i < sizeof r.szUrl; ++i) ASSERT_EQ(r.szUrl[i], '\0');
    for (std::size_t i = 0; i < sizeof r.szTail; ++i) ASSERT_EQ(r.szTail[i], '\0');
}

TEST_F(BlogListTest, RemovalKeepsTheRestInOrder) {
    BlogList blogs;
    blogs.Add("u1", "X");
    blogs.Add("u2", "Y");
    blogs.Add("u3", "X");
    // Removal goes by index: the first and third records share the title "X", and only the third
    // goes.
    EXPECT_TRUE(blogs.Remove(2));
    ASSERT_EQ(blogs.size(), 2u);
    EXPECT_EQ(blogs.Url(0), "u1");
    EXPECT_EQ(blogs.Title(0), "X");
    EXPECT_EQ(blogs.Url(1), "u2");

    // The list becomes u1, u2, u4, and removing index 1 leaves u1 then u4, an order that must also
    // survive a save and reload.
    blogs.Add("u4", "Z");
    EXPECT_TRUE(blogs.Remove(1));
    EXPECT_EQ(blogs.Url(0), "u1");
    EXPECT_EQ(blogs.Url(1), "u4");
    ASSERT_TRUE(blogs.Save(kBlogFileName));
    BlogList again;
    ASSERT_TRUE(again.Load(kBlogFileName));
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again.Url(1), "u4");
}

TEST_F(BlogListTest, RemoveWithAnIndexThatNamesNoRecordChangesNothing) {
    BlogList blogs;
    EXPECT_FALSE(blogs.Remove(0));
    blogs.Add("u", "t");
    // -1 is below range, 1 equals the size, and 100 is far past it; none may change the list.
    for (int index : {-1, 1, 100}) EXPECT_FALSE(blogs.Remove(index));
    EXPECT_EQ(blogs.size(), 1u);
}

TEST_F(BlogListTest, AddRefusesFieldsThatDoNotFit) {
    BlogList blogs;
    // 1023 bytes fit because the terminator takes the 1024th byte of each field.
    EXPECT_FALSE(blogs.Add(std::string(1023, 'u'), std::string(1023, 't')));
    // 1024 bytes leave no room for the terminator, so the URL is refused and the list keeps only
    // the first record.
    EXPECT_EQ(blogs.Add(std::string(1024, 'u'), "t"), (AddRefusal{BlogField::Url, AddRefusal::Why::TooLong}));
    EXPECT_EQ(blogs.Add("u", std::string(1024, 't')), (AddRefusal{BlogField::Title, AddRefusal::Why::TooLong}));
    EXPECT_EQ(blogs.size(), 1u);
    EXPECT_EQ(blogs.Url(0), std::string(1023, 'u'));
}

TEST(CheckBlogField, ConvertsOrRefusesTypedText) {
    // CheckBlogField returns the text converted to Shift_JIS, or a refusal naming the field and
    // the reason.
    EXPECT_EQ(CheckBlogField("日本", BlogField::Title), std::string("\x93\xFA\x96\x7B"));
    // The emoji has no Shift_JIS form, so it is refused before any length check matters.
    EXPECT_EQ(CheckBlogField("😀", BlogField::Title).error(), (AddRefusal{BlogField::Title, AddRefusal::Why::NotShiftJis}));
    // 512 kanji are 1024 bytes in Shift_JIS: one too many.
    std::string kanji;
    // Each kanji is 3 bytes in UTF-8 but 2 in Shift_JIS, so the length limit applies to the
    // converted bytes.
    for (int i = 0; i < 512; ++i) kanji += "日";
    EXPECT_EQ(CheckBlogField(kanji, BlogField::Url).error(), (AddRefusal{BlogField::Url, AddRefusal::Why::TooLong}));
    // Dropping the first 3 UTF-8 bytes removes one kanji, leaving 511 kanji or 1022 bytes, which
    // fits.
    EXPECT_TRUE(CheckBlogField(kanji.substr(3), BlogField::Url));
}

TEST_F(BlogListTest, UnterminatedFieldsAreReadToTheirFieldEnd) {
    std::string record(2112, 'A');
    // The URL field stays all 'A' with no terminator, the title becomes 1024 'B', and the tail
    // stays 'A'.
    std::memset(record.data() + 1024, 'B', 1024);
    WriteFile(kBlogFileName, record);
    BlogList blogs;
    ASSERT_TRUE(blogs.Load(kBlogFileName));
    ASSERT_EQ(blogs.size(), 1u);
    // An unterminated URL stops at its field's end and does not run on into the title.
    EXPECT_EQ(blogs.Url(0), std::string(1024, 'A'));
    EXPECT_EQ(blogs.Title(0), std::string(1024, 'B'));
}

}  // namespace
}  // namespace corvalle
