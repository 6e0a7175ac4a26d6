// Every way the program replaces a file, step by step: the new bytes go whole into a
// temporary file beside the target, which is synced, renamed over the target, and then
// the folder is synced. A write that writes less than asked is carried on; a write that
// then fails leaves the old file untouched. Never a truncated file in place, never a
// temporary file left behind.
//
// Each saver is one row of Savers(): a file saved through WriteFileAtomically elsewhere
// in the program is one more row, with the bytes it replaces and the bytes it writes.
#include "announce_file.h"
#include "atomic_file.h"
#include "blog_file.h"
#include "server_list.h"
#include "support/file_result.h"
#include "support/work_dir.h"
#include "syscalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

namespace corvalle {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

struct Saver {
    std::string name;
    fs::path file;      // the path the saver is given
    fs::path target;    // where the bytes land: the file, or where its symlink leads
    std::string before;  // the file as it stands before the save
    std::string after;   // the file after a save that succeeded
    std::function<std::optional<std::string>()> save;
};

BlogList Blogs(std::initializer_list<const char*> urls) {
    BlogList list;
    for (const char* url : urls) EXPECT_FALSE(list.Add(url, std::string("title of ") + url));
    return list;
}

std::string Bytes(const BlogList& list) {
    return {reinterpret_cast<const char*>(list.records().data()), list.size() * sizeof(BLOGINFO)};
}

// Each saver with files of several thousand bytes, so that short writes take a few calls.
std::vector<Saver> Savers() {
    const BlogList old = Blogs({"http://a/", "http://b/"});
    const BlogList fresh = Blogs({"http://c/", "http://d/", "http://e/"});
    BlogList updated = old;
    EXPECT_FALSE(updated.Add("http://added/", "added"));
    std::string text;
    for (int i = 0; text.size() < 5000; ++i) text += "line " + std::to_string(i) + "\r\n";
    // Files of some kilobytes, so that short writes come in several pieces.
    std::vector<std::string> servers;
    for (int i = 0; i < 200; ++i) servers.push_back("http://rpc" + std::to_string(i) + ".\x93\xfa.example/RPC2");
    auto read = AnnounceFile::ReadText("{\"blogs\": {}}", "announce.json");
    EXPECT_TRUE(read);
    AnnounceFile announced = read.value_or(AnnounceFile{});
    for (int i = 0; i < 60; ++i) {
        AnnounceBlog blog;
        blog.feed = "http://blog" + std::to_string(i) + ".example/feed";
        blog.feedSource = FeedSource::Found;
        announced.SetBlog("http://blog" + std::to_string(i) + ".example/", blog);
    }
    return {
        {"BlogList::Save, rssdata.dat", kBlogFileName, kBlogFileName, Bytes(old), Bytes(fresh),
         [fresh] { return test::Why(fresh.Save(kBlogFileName)); }},
        {"UpdateBlogFile, rssdata.dat", kBlogFileName, kBlogFileName, Bytes(old), Bytes(updated),
         [] {
             BlogList list;
             return test::Why(UpdateBlogFile(kBlogFileName, list, [](BlogList& l) { return !l.Add("http://added/", "added"); }));
         }},
        {"UpdateBlogFile, rssdata.dat through a symlink", kBlogFileName, "real/blogs.dat", Bytes(old), Bytes(updated),
         [] {
             BlogList list;
             return test::Why(UpdateBlogFile(kBlogFileName, list, [](BlogList& l) { return !l.Add("http://added/", "added"); }));
         }},
        {"WriteFileAtomically", "any.txt", "any.txt", "old contents\n", text,
         [text] { return test::Why(WriteFileAtomically("any.txt", text)); }},
        {"SavePingServers, ping.txt as the window saves it", kServerFileName, kServerFileName,
         "http://old.example/RPC2\n", ServerFileBytes(servers),
         [servers] { return test::Why(SavePingServers(kServerFileName, servers)); }},
        {"ChangeAnnounceFile, announce.json", kAnnounceFileName, kAnnounceFileName, "{\"blogs\": {}}\n",
         announced.Text(),
         [announced]() -> std::optional<std::string> {
             AnnounceFile announce;
             auto written = ChangeAnnounceFile(kAnnounceFileName, announce, [&](AnnounceFile& f) {
                 for (const std::string& site : announced.Sites()) f.SetBlog(site, announced.Blog(site));
                 return true;
             });
             return written ? std::nullopt : std::optional<std::string>(written.error().message);
         }},
    };
}

class SaveStepsTest : public test::InWorkDir {
protected:
    // Lays out the saver's file as it stands before the save.
    static void Prepare(const Saver& saver) {
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        if (saver.target.has_parent_path()) fs::create_directories(saver.target.parent_path());
        WriteFile(saver.target, saver.before);
        if (saver.file != saver.target) fs::create_symlink(saver.target, saver.file);
    }
    // Every file left in the folders of the file and its target, but those two.
    static std::vector<std::string> Leftovers(const Saver& saver) {
        std::vector<std::string> extra;
        for (const fs::path& folder : {fs::path("."), saver.target.parent_path()})
            for (const auto& entry : fs::directory_iterator(folder.empty() ? "." : folder))
                if (!entry.is_directory() && !fs::equivalent(entry.path(), saver.target) &&
                    entry.path().filename() != saver.file.filename())
                    extra.push_back(entry.path().string());
        return extra;
    }
};

// Consecutive writes as one step: how many calls a write takes is the kernel's affair.
std::vector<sys::Call> Steps(const std::vector<sys::MadeCall>& calls) {
    std::vector<sys::Call> steps;
    for (const sys::MadeCall& c : calls)
        if (steps.empty() || c.call != sys::Call::Write || steps.back() != sys::Call::Write) steps.push_back(c.call);
    return steps;
}

std::string Absolute(const fs::path& path) { return fs::weakly_canonical(fs::absolute(path)).string(); }

TEST_F(SaveStepsTest, WritesTheTempFileSyncsItRenamesItThenSyncsTheFolder) {
    using sys::Call;
    for (const Saver& saver : Savers()) {
        SCOPED_TRACE(saver.name);
        Prepare(saver);
        std::optional<std::string> error;
        std::vector<sys::MadeCall> calls;
        {
            sys::ScopedRecording recording;
            error = saver.save();
            calls = recording.calls();
        }
        ASSERT_FALSE(error) << *error;
        ASSERT_EQ(Steps(calls), (std::vector<Call>{Call::Write, Call::Fsync, Call::Rename, Call::FsyncFolder}));
        const sys::MadeCall& rename = calls[calls.size() - 2];
        const std::string temp = Absolute(rename.path);
        EXPECT_EQ(Absolute(rename.to), Absolute(saver.target));
        EXPECT_EQ(fs::path(temp).parent_path(), fs::path(Absolute(saver.target)).parent_path())
            << "the temporary file is made beside the target, so the rename stays in one file system";
        long written = 0;
        for (const sys::MadeCall& c : calls)
            if (c.call == Call::Write) {
                EXPECT_EQ(c.path, temp) << "every byte goes to the temporary file";
                written += c.result;
            }
        EXPECT_EQ(written, static_cast<long>(saver.after.size()));
        EXPECT_EQ(calls[calls.size() - 3].path, temp) << "the file synced is the one renamed";
        EXPECT_EQ(calls.back().path, fs::path(Absolute(saver.target)).parent_path().string())
            << "the folder synced is the target's";
        EXPECT_EQ(ReadFile(saver.target), saver.after);
        EXPECT_EQ(Leftovers(saver), std::vector<std::string>{});
    }
}

TEST_F(SaveStepsTest, ShortAndFailingWritesEndInTheWholeNewFileOrTheUntouchedOldOne) {
    enum class Ends { New, Old };
    struct Case {
        const char* name;
        std::size_t shortBytes;  // 0: no short writes
        int shortTimes;
        std::optional<sys::Call> failing;
        int callsFirst;  // calls made before the failing one fails
        Ends ends;
    } cases[] = {
        {"one short write, then whole ones", 1000, 1, {}, 0, Ends::New},
        {"every write short", 777, sys::ScopedShortWrites::kEveryTime, {}, 0, Ends::New},
        {"a short write, then the disk is full", 1000, 1, sys::Call::Write, 1, Ends::Old},
        {"every write short, the third one fails", 700, sys::ScopedShortWrites::kEveryTime, sys::Call::Write, 2, Ends::Old},
        {"the first write fails", 0, 0, sys::Call::Write, 0, Ends::Old},
        {"the file's sync fails", 0, 0, sys::Call::Fsync, 0, Ends::Old},
        {"the rename fails", 0, 0, sys::Call::Rename, 0, Ends::Old},
    };
    for (const Saver& saver : Savers()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(saver.name + ", " + c.name);
            Prepare(saver);
            std::optional<std::string> error;
            std::vector<sys::MadeCall> calls;
            {
                std::optional<sys::ScopedShortWrites> shortWrites;
                if (c.shortBytes) shortWrites.emplace(c.shortBytes, c.shortTimes);
                std::optional<sys::ScopedFailure> failure;
                if (c.failing) failure.emplace(*c.failing, ENOSPC, c.callsFirst);
                sys::ScopedRecording recording;
                error = saver.save();
                calls = recording.calls();
            }
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.front().call, sys::Call::Write);
            if (c.ends == Ends::New) {
                EXPECT_FALSE(error) << *error;
                EXPECT_EQ(ReadFile(saver.target), saver.after);
                if (c.shortTimes == sys::ScopedShortWrites::kEveryTime) {
                    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& m) { return m.call == sys::Call::Write; }),
                              static_cast<long>((saver.after.size() + c.shortBytes - 1) / c.shortBytes));
                }
            } else {
                ASSERT_TRUE(error) << "a failed save is reported";
                EXPECT_NE(error->find(std::strerror(ENOSPC)), std::string::npos) << *error;
                EXPECT_EQ(ReadFile(saver.target), saver.before);
            }
            if (saver.file != saver.target) {
                EXPECT_TRUE(fs::is_symlink(saver.file)) << "the link stays";
            }
            EXPECT_EQ(Leftovers(saver), std::vector<std::string>{});
        }
    }
}

}  // namespace
}  // namespace corvalle
