// Saving the blog file so that nothing is lost: failed reads are never written over,
// saves keep links and modes, a failing system call leaves the old file whole, and
// another program's changes survive the window's saves.
#include "atomic_file.h"
#include "blog_file.h"
#include "support/file_result.h"
#include "support/work_dir.h"
#include "syscalls.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace corvalle {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Add returns a falsy value on success, so each add is checked with EXPECT_FALSE. Every title is
// "title of " followed by the URL.
BlogList Blogs(std::initializer_list<const char*> urls) {
    BlogList list;
    for (const char* url : urls) EXPECT_FALSE(list.Add(url, std::string("title of ") + url));
    return list;
}

std::vector<std::string> Urls(const BlogList& list) {
    std::vector<std::string> urls;
    for (std::size_t i = 0; i < list.size(); ++i) urls.push_back(list.Url(i));
    return urls;
}

// Every file in the folder but the named ones: what a save may have left behind.
std::vector<std::string> Leftovers(std::initializer_list<const char*> expected) {
    std::vector<std::string> extra;
    for (const auto& entry : fs::directory_iterator("."))
        if (std::find(expected.begin(), expected.end(), entry.path().filename().string()) == expected.end())
            extra.push_back(entry.path().filename().string());
    return extra;
}

class BlogFileTest : public test::InWorkDir {
protected:
    // Saves the given list as the blog file and returns the file's bytes, so tests can compare
    // them or write them elsewhere.
    std::string Stored(std::initializer_list<const char*> urls) {
        ASSERT_FALSE_HELPER(Blogs(urls).Save(kBlogFileName));
        return ReadFile(kBlogFileName);
    }
    // Despite its name, this helper asserts that the save succeeded and prints the failure text if
    // not. Being a void function, its ASSERT ends only the helper.
    static void ASSERT_FALSE_HELPER(const tl::expected<void, FileFailure>& saved) {
        ASSERT_TRUE(saved) << FileFailureText(saved.error());
    }
};

TEST_F(BlogFileTest, AFileThatCannotBeReadIsReportedAndNeverWrittenOver) {
    struct Case {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a folder in its place", [] { fs::create_directory(kBlogFileName); }},
        {"a file over the size cap", [] {
             WriteFile(kBlogFileName, "");
             // A file larger than kMaxBlogFileBytes must be refused, not partly read.
             fs::resize_file(kBlogFileName, kMaxBlogFileBytes + 2112);
         }},
    };
    for (const Case& c : cases) {
        fs::remove_all(kBlogFileName);
        c.make();
        const auto before = StampOf(kBlogFileName);
        BlogList list = Blogs({"http://kept/"});
        // Load fails and also empties a list that already held a blog.
        EXPECT_FALSE(list.Load(kBlogFileName)) << c.name;
        EXPECT_TRUE(list.empty()) << c.name;
        BlogList edited;
        bool changed = false;
        // The edit callback must never run, and UpdateBlogFile reports failure. The stamp check
        // below confirms the file was not touched.
        EXPECT_FALSE(UpdateBlogFile(kBlogFileName, edited, [&](BlogList& l) {
            changed = true;
            return !l.Add("http://new/", "new");
        })) << c.name;
        EXPECT_FALSE(changed) << c.name << ": no change is made to a list that could not be read";
        EXPECT_EQ(StampOf(kBlogFileName), before) << c.name;
    }
    fs::remove_all(kBlogFileName);
    BlogList missing;
    // Only a missing file loads successfully, as an empty list.
    EXPECT_TRUE(missing.Load(kBlogFileName)) << "only a missing file means an empty list";
}

TEST_F(BlogFileTest, SaveGoesThroughASymlinkAndKeepsTheMode) {
    fs::create_directory("real");
    WriteFile("real/blogs.dat", Stored({"http://a/"}));
    // The plain file that Stored wrote is replaced by a link to the copy in real/.
    fs::remove(kBlogFileName);
    ::chmod("real/blogs.dat", 0600);
    fs::create_symlink("real/blogs.dat", kBlogFileName);

    BlogList list;
    // The callback returns true when Add succeeded, i.e. when the list changed.
    ASSERT_TRUE(UpdateBlogFile(kBlogFileName, list, [](BlogList& l) { return !l.Add("http://b/", "b"); }));
    EXPECT_TRUE(fs::is_symlink(kBlogFileName)) << "the link stays";
    BlogList target;
    ASSERT_TRUE(target.Load("real/blogs.dat"));
    EXPECT_EQ(Urls(target), (std::vector<std::string>{"http://a/", "http://b/"}));
    struct stat info {};
    ASSERT_EQ(::stat("real/blogs.dat", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_TRUE(Leftovers({kBlogFileName, "real"}).empty());
    std::vector<std::string> inTarget;
    for (const auto& entry : fs::directory_iterator("real")) inTarget.push_back(entry.path().filename().string());
    EXPECT_EQ(inTarget, std::vector<std::string>{"blogs.dat"}) << "the temp file, made beside the target, is gone";
}

TEST_F(BlogFileTest, AFailingSystemCallLeavesTheOldFileWholeAndNoTempFile) {
    const std::string old = Stored({"http://a/", "http://b/"});
    for (sys::Call call : {sys::Call::Write, sys::Call::Fsync, sys::Call::Rename}) {
        // Makes the given system call fail with EIO for the rest of this iteration's scope.
        sys::ScopedFailure failure(call, EIO);
        BlogList list;
        auto error = test::Why(UpdateBlogFile(kBlogFileName, list, [](BlogList& l) { return !l.Add("http://c/", "c"); }));
        ASSERT_TRUE(error) << static_cast<int>(call);
        // The error text must include the system's message for EIO.
        EXPECT_NE(error->find(std::strerror(EIO)), std::string::npos) << *error;
        EXPECT_EQ(ReadFile(kBlogFileName), old) << static_cast<int>(call);
        EXPECT_EQ(Urls(list), (std::vector<std::string>{"http://a/", "http://b/"})) << "the list is what is on disk";
        // No temporary file may be left beside the blog file.
        EXPECT_EQ(Leftovers({kBlogFileName}), std::vector<std::string>{}) << static_cast<int>(call);
    }
}

TEST_F(BlogFileTest, MergeKeepsTheOtherProgramsChanges) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        BlogList base, mine, theirs;
        V merged;
    } cases[] = {
        {"they added, I added", Blogs({"a"}), Blogs({"a", "mine"}), Blogs({"a", "theirs"}), {"a", "theirs", "mine"}},
        {"they added, I removed", Blogs({"a", "b"}), Blogs({"b"}), Blogs({"a", "b", "c"}), {"b", "c"}},
        {"they removed, I changed nothing", Blogs({"a", "b"}), Blogs({"a", "b"}), Blogs({"b"}), {"b"}},
        {"both removed the same", Blogs({"a", "b"}), Blogs({"b"}), Blogs({"b"}), {"b"}},
        {"duplicates count one by one", Blogs({"a", "a"}), Blogs({"a"}), Blogs({"a", "a", "x"}), {"a", "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Urls(MergeBlogLists(c.base, c.mine, c.theirs)), c.merged) << c.name;
}

TEST_F(BlogFileTest, AnEditedRecordKeepsItsPlaceInTheMerge) {
    using V = std::vector<std::string>;
    const BlogList base = Blogs({"a", "b", "c"});
    // Changes record i of a copy of base and records the edit. SetUrl returns falsy on success.
    auto edited = [&](std::size_t i, const char* url, std::vector<RecordEdit>& edits) {
        BlogList mine = base;
        const BLOGINFO was = mine.records()[i];
        EXPECT_FALSE(mine.SetUrl(i, url));
        NoteRecordEdit(edits, was, mine.records()[i]);
        return mine;
    };
    struct Case {
        const char* name;
        BlogList theirs;
        V merged;
    } cases[] = {
        {"they added", Blogs({"a", "b", "c", "d"}), {"a", "B", "c", "d"}},
        {"they removed another", Blogs({"a", "b"}), {"a", "B"}},
        {"they moved it by removing one before it", Blogs({"b", "c"}), {"B", "c"}},
        {"they removed it: the edit comes back at the end", Blogs({"a", "c"}), {"a", "c", "B"}},
    };
    for (const Case& c : cases) {
        std::vector<RecordEdit> edits;
        const BlogList mine = edited(1, "B", edits);
        EXPECT_EQ(Urls(MergeBlogLists(base, mine, c.theirs, edits)), c.merged) << c.name;
        // Without the edit list, the changed record is treated as a removal plus an addition, so
        // it lands last.
        EXPECT_EQ(Urls(MergeBlogLists(base, mine, c.theirs)).back(), "B") << c.name << ": without the edit, at the end";
    }

    // Two edits of one record before a save are one edit; the title's bytes stay.
    std::vector<RecordEdit> edits;
    BlogList mine = edited(1, "B", edits);
    const BLOGINFO was = mine.records()[1];
    ASSERT_FALSE(mine.SetUrl(1, "BB"));
    NoteRecordEdit(edits, was, mine.records()[1]);
    ASSERT_EQ(edits.size(), 1u);
    // The one merged edit still keeps its place, after the blog they added in front.
    const BlogList merged = MergeBlogLists(base, mine, Blogs({"x", "a", "b", "c"}), edits);
    EXPECT_EQ(Urls(merged), (V{"x", "a", "BB", "c"}));
    EXPECT_EQ(merged.Title(2), "title of b");
    // SetUrl returns a truthy value when it refuses, and the URL stays as it was.
    EXPECT_TRUE(mine.SetUrl(1, std::string(1024, 'u'))) << "refused: longer than the field holds";
    EXPECT_EQ(mine.Url(1), "BB");
}

TEST_F(BlogFileTest, MergedSaveKeepsABlogAddedMeanwhileByAnotherProgram) {
    Stored({"http://a/"});
    BlogList base;
    ASSERT_TRUE(base.Load(kBlogFileName));
    BlogList mine = base;
    ASSERT_FALSE(mine.Add("http://mine/", "mine"));

    BlogList other;  // another program adds a blog meanwhile
    ASSERT_TRUE(UpdateBlogFile(kBlogFileName, other, [](BlogList& l) { return !l.Add("http://other/", "o"); }));

    // The merge re-reads the file, merges in the other program's addition, writes the result, and
    // leaves both base and mine holding the merged list.
    ASSERT_TRUE(SaveBlogListMerged(kBlogFileName, base, mine));
    const std::vector<std::string> expected{"http://a/", "http://other/", "http://mine/"};
    EXPECT_EQ(Urls(mine), expected);
    EXPECT_EQ(Urls(base), expected);
    BlogList disk;
    ASSERT_TRUE(disk.Load(kBlogFileName));
    EXPECT_EQ(Urls(disk), expected);
}

}  // namespace
}  // namespace corvalle
