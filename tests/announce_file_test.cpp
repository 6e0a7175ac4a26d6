// "announce.json": defaults when missing, never written over when broken, other
// programs' keys kept, nothing lost when processes write at once, entries that move
// with their blog's site URL.
#include "announce_file.h"
#include "blog_file.h"
#include "support/work_dir.h"
#include "syscalls.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace corvalle {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test::ReadFile;
using test::WriteFile;

// Builds an entry with only its feed set and every other field left at AnnounceBlog's default, so
// tests can seed or compare entries by feed alone.
AnnounceBlog WithFeed(const std::string& feed) {
    AnnounceBlog blog;
    blog.feed = feed;
    return blog;
}

// Both helpers work on kAnnounceFileName: Update goes through ChangeAnnounceFile, and Loaded goes
// through AnnounceFile::Read, so each test reads back exactly what a change saved.
class AnnounceFileTest : public test::InWorkDir {
protected:
    // Changes the file and expects that to work.
    void Update(const std::function<void(AnnounceFile&)>& change) {
        // A fresh AnnounceFile is handed in, and ChangeAnnounceFile passes it to the callback; the
        // wrapper returns true so that each change made by the test is asked to be saved.
        AnnounceFile announce;
        auto written = ChangeAnnounceFile(kAnnounceFileName, announce, [&](AnnounceFile& a) {
            change(a);
            return true;
        });
        // ASSERT inside a void helper ends only this helper, not the calling test, but the failure
        // still prints the error's message.
        ASSERT_TRUE(written) << written.error().message;
    }
    // Uses EXPECT rather than ASSERT so that it can return a value; after a failed read the test
    // goes on with a default-constructed AnnounceFile.
    AnnounceFile Loaded() {
        auto read = AnnounceFile::Read(kAnnounceFileName);
        EXPECT_TRUE(read) << read.error().message;
        return read.value_or(AnnounceFile{});
    }
};

TEST_F(AnnounceFileTest, AMissingOrEmptyFileHoldsTheDefaults) {
    // The first pass runs before anything has written the file and the second on a file of only
    // whitespace; both must succeed and give the same defaults.
    for (bool empty : {false, true}) {
        if (empty) WriteFile(kAnnounceFileName, " \n");
        AnnounceFile announce = Loaded();
        AnnounceSettings settings = announce.Settings();
        EXPECT_EQ(settings.indexNowEndpoint, "https://api.indexnow.org/indexnow");
        EXPECT_TRUE(settings.extendedPing);
        EXPECT_EQ(settings.minIntervalMinutes, 15);
        EXPECT_TRUE(announce.Sites().empty());
        // A site with no entry gives a value equal to a default AnnounceBlog, not an error.
        EXPECT_EQ(announce.Blog("http://a.example/"), AnnounceBlog{});
    }
    fs::remove(kAnnounceFileName);
    AnnounceFile unchanged;
    // The callback returns false, so no change is asked for; the file's contents are checked next.
    ASSERT_TRUE(ChangeAnnounceFile(kAnnounceFileName, unchanged, [](AnnounceFile&) { return false; }));
    EXPECT_EQ(ReadFile(kAnnounceFileName), "") << "the lock leaves an empty file, which reads as defaults";
}

TEST_F(AnnounceFileTest, ABrokenFileIsReportedAndNeverWrittenOver) {
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"not JSON", "{\"blogs\": x}", "not valid JSON (at byte 11)"},
        {"cut short", "{\"blogs\": {", "not valid JSON (it ends too soon)"},
        {"not UTF-8", "{\"settings\": {\"x\": \"\xFF\"}}", "not valid JSON"},
        {"a number too large", R"({"settings": {"ping.min-interval": 1e999}})", "not valid JSON (a number too large"},
        {"not an object", "[1, 2]", "is not a JSON object"},
        {"settings not an object", R"({"settings": true})", "settings is not an object"},
        {"a flag that is not true or false", R"({"settings": {"ping.extended": "yes"}})",
         "settings: ping.extended must be true or false"},
        {"a negative interval", R"({"settings": {"ping.min-interval": -1}})",
         "settings: ping.min-interval must be a whole number of minutes from 0 to 1440"},
        {"a fraction of a minute", R"({"settings": {"ping.min-interval": 1.5}})", "ping.min-interval must be"},
        {"an endpoint that is no URL", R"({"settings": {"indexnow.endpoint": "indexnow"}})",
         "settings: indexnow.endpoint must be an absolute http or https URL"},
        {"blogs not an object", R"({"blogs": []})", "blogs is not an object"},
        {"an entry that is not an object", R"({"blogs": {"http://a/": "x"}})", "blogs[\"http://a/\"]: is not an object"},
        {"hubs that are not URLs", R"({"blogs": {"http://a/": {"hubs": [1]}}})",
         "blogs[\"http://a/\"]: hubs must be a list of URLs"},
        {"a feed that is not a string", R"({"blogs": {"http://a/": {"feed": null}}})", "feed must be a string"},
        {"an unknown feed source", R"({"blogs": {"http://a/": {"feed_source": "guessed"}}})",
         "feed_source must be \"found\", \"set\" or \"none\""},
        {"a state that is not an object", R"({"blogs": {"http://a/": {"state": []}}})", "state must be an object"},
        {"nested without end", std::string(100000, '[') + std::string(100000, ']'), "nested more than 256 deep"},
        {"nested one past the bound", "{\"x\": " + std::string(256, '[') + std::string(256, ']') + "}",
         "nested more than 256 deep"},
        {"a NUL byte after the document", std::string("{\"blogs\": {}}\n\0{\"more\": 1}", 26),
         "not valid JSON (a NUL byte at byte 15)"},
        {"a NUL byte in a string", std::string("{\"settings\": {\"x\": \"a\0b\"}}", 26), "a NUL byte"},
        {"a second document after the first", "{\"blogs\": {}}\n{\"blogs\": {}}\n", "not valid JSON (at byte 15)"},
    };
    // Each case writes the broken text, then checks both a plain read and a change: the error must
    // be Broken, start with the file name, name the case's cause, and leave the file's stamp and
    // bytes as they were.
    for (const Case& c : cases) {
        WriteFile(kAnnounceFileName, c.text);
        // The stamp is taken before both calls and compared with the one at the end.
        const FileStamp before = StampOf(kAnnounceFileName);
        auto read = AnnounceFile::Read(kAnnounceFileName);
        ASSERT_FALSE(read) << c.name;
        const AnnounceProblem& problem = read.error();
        EXPECT_EQ(problem.code, AnnounceFileError::Broken) << c.name;
        EXPECT_EQ(problem.message.rfind("announce.json: ", 0), 0u) << problem.message;
        EXPECT_NE(problem.message.find(c.says), std::string::npos) << c.name << ": " << problem.message;
        // The same, typed: JSON that cannot be read, or a document with a wrong key.
        EXPECT_EQ(problem.failure.problem, FileProblem::NotValid) << c.name;
        EXPECT_EQ(problem.failure.path, kAnnounceFileName) << c.name;
        // The format follows the message: syntax errors and the nesting bound count as Json, while
        // any other case is a readable document with a wrong key or value. For example, "not
        // UTF-8" reports "not valid JSON" and so is Json, while "settings is not an object" is
        // Document.
        const bool unreadableJson = problem.message.find("not valid JSON") != std::string::npos ||
                          problem.message.find("nested") != std::string::npos;
        EXPECT_EQ(problem.failure.format, unreadableJson ? FileFormat::Json : FileFormat::Document) << c.name;
        // The typed detail must appear inside the message text, so the two always agree.
        EXPECT_NE(problem.message.find(problem.failure.detail), std::string::npos) << c.name;
        bool changed = false;
        AnnounceFile announce;
        // The AnnounceFile passed in already holds an entry, so the later check shows that a
        // failed read leaves it empty rather than keeping what it held.
        announce.SetBlog("http://held/", WithFeed("http://held/feed"));
        // The callback records whether it ran; on a broken file it must not be called at all.
        auto update = ChangeAnnounceFile(kAnnounceFileName, announce, [&](AnnounceFile&) { return changed = true; });
        ASSERT_FALSE(update) << c.name;
        EXPECT_EQ(update.error().code, AnnounceFileError::Broken);
        EXPECT_FALSE(changed) << c.name << ": no change is made to a file that could not be read";
        EXPECT_TRUE(announce.document().empty()) << c.name << ": nothing is held of a file that could not be read";
        EXPECT_EQ(StampOf(kAnnounceFileName), before) << c.name;
        EXPECT_EQ(ReadFile(kAnnounceFileName), c.text) << c.name;
    }

    // After the loop the name is made a folder: reading reports Unreadable with NotAFile and a
    // Folder node, not Broken, and a change fails with the folder still there.
    fs::remove(kAnnounceFileName);
    fs::create_directory(kAnnounceFileName);
    auto read = AnnounceFile::Read(kAnnounceFileName);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, AnnounceFileError::Unreadable);
    EXPECT_EQ(read.error().failure.problem, FileProblem::NotAFile);
    EXPECT_EQ(read.error().failure.node, NodeKind::Folder);
    AnnounceFile folder;
    EXPECT_FALSE(ChangeAnnounceFile(kAnnounceFileName, folder, [](AnnounceFile&) { return true; }));
    EXPECT_TRUE(fs::is_directory(kAnnounceFileName));
}

TEST_F(AnnounceFileTest, NestingIsCountedOutsideStringsUpToItsBound) {
    // 256 levels in all (the document's own object is the first), and brackets inside
    // strings, escaped quotes included, are text.
    const std::string deepest = "{\"x\": " + std::string(255, '[') + std::string(255, ']') + "}";
    // Both the site key and the self value hold brackets, braces and an escaped quote; a counter
    // that did not skip strings would see them as nesting or as unbalanced.
    const std::string inStrings = R"({"blogs": {"http://a/[{\"": {"self": "]]}}[[{{"}}})";
    for (const std::string& text : {deepest, inStrings})
        EXPECT_TRUE(AnnounceFile::ReadText(text, "announce.json")) << text.substr(0, 40);
    // The text is read again to check that string contents come back whole, with the escaped quote
    // kept inside the site key.
    auto announce = AnnounceFile::ReadText(inStrings, "announce.json");
    ASSERT_TRUE(announce);
    EXPECT_EQ(announce->Blog("http://a/[{\"").self, "]]}}[[{{");
}

TEST_F(AnnounceFileTest, KeysCorvalleDoesNotKnowAreKept) {
    const std::string handWritten = R"({
  "blogs": {
    "http://a.example/": {
      "comment": "mine",
      "feed": "http://a.example/old.xml",
      "state": {"seen": [{"id": "1", "date": "2026-12-12T17:40:00Z"}], "z": {"deep": [1, 2.5, null]}}
    },
    "http://b.example/": {"future_key": true}
  },
  "settings": {"ping.extended": false, "someday.setting": [1]},
  "version": 7
})";
    // The hand-written file holds keys the reader does not model: a comment, a nested state, an
    // unknown entry, an unknown setting and a top-level version.
    WriteFile(kAnnounceFileName, handWritten);
    // The change reads one entry, checks that a nested state value it does not model comes back as
    // plain JSON, and then changes only feed, feed_source and one setting.
    Update([](AnnounceFile& a) {
        AnnounceBlog blog = a.Blog("http://a.example/");
        EXPECT_EQ(blog.state["z"]["deep"], json::parse("[1, 2.5, null]"));
        blog.feed = "http://a.example/feed.xml";
        blog.feedSource = FeedSource::Set;
        a.SetBlog("http://a.example/", blog);
        a.SetSetting("ping.min-interval", 30);
    });
    // The expected file is the hand-written one with just those three values changed; every
    // unknown key must survive the round trip.
    json expected = json::parse(handWritten);
    expected["blogs"]["http://a.example/"]["feed"] = "http://a.example/feed.xml";
    expected["blogs"]["http://a.example/"]["feed_source"] = "set";
    expected["settings"]["ping.min-interval"] = 30;
    const std::string saved = ReadFile(kAnnounceFileName);
    EXPECT_EQ(json::parse(saved), expected);
    // Comparing the exact text also fixes the layout: nlohmann's dump with indent 2, so the keys
    // come in dump's order.
    EXPECT_EQ(saved, expected.dump(2) + "\n") << "two-space indent and a final line feed";
    // The hand-written ping.extended false is still read after the save.
    EXPECT_FALSE(Loaded().Settings().extendedPing);
}

TEST_F(AnnounceFileTest, EntriesHoldWhatIsKnownAndTextStaysUtf8) {
    AnnounceBlog blog;
    blog.feed = "http://例え.jp/feed";
    blog.feedSource = FeedSource::Found;
    blog.hubs = {"https://hub.example/", "https://hub2.example/"};
    blog.self = "http://例え.jp/self";
    blog.indexNowKey = "0123456789abcdef";
    blog.indexNowKeyLocation = "http://例え.jp/key.txt";
    blog.state = {{"discovery_tried", "2026-12-12T17:40:00Z"}};
    // Besides the real site, the callback sets one under an empty URL and one whose key and feed
    // hold bytes that are not UTF-8; the Sites check below shows how each is stored.
    Update([&](AnnounceFile& a) {
        a.SetBlog("http://例え.jp/", blog);
        a.SetBlog("", blog);
        a.SetBlog("http://bad.example/\xFF", WithFeed("http://bad.example/\xC3"));
    });
    AnnounceFile announce = Loaded();
    EXPECT_EQ(announce.Blog("http://例え.jp/"), blog);
    // The first expected key is the bad site with its invalid byte replaced, and the empty URL is
    // absent.
    EXPECT_EQ(announce.Sites(), (std::vector<std::string>{"http://bad.example/\xEF\xBF\xBD", "http://例え.jp/"}))
        << "no entry for an empty site URL; bytes that are not UTF-8 are never written";
    EXPECT_NE(ReadFile(kAnnounceFileName).find("\"http://例え.jp/\""), std::string::npos) << "UTF-8, not \\u escapes";

    // Clearing fields removes their keys rather than writing empty values, and setting an entry to
    // the default removes the whole entry.
    Update([](AnnounceFile& a) {
        AnnounceBlog cleared = a.Blog("http://例え.jp/");
        cleared.feed.clear();
        cleared.feedSource = FeedSource::Unknown;
        cleared.hubs.clear();
        a.SetBlog("http://例え.jp/", cleared);
        // The bad site is named by the key the first update stored, with its invalid byte already
        // replaced.
        a.SetBlog("http://bad.example/\xEF\xBF\xBD", AnnounceBlog{});
    });
    const json saved = json::parse(ReadFile(kAnnounceFileName));
    const json& entry = saved["blogs"]["http://例え.jp/"];
    EXPECT_FALSE(entry.contains("feed"));
    EXPECT_FALSE(entry.contains("feed_source")) << "an unknown feed has no source";
    EXPECT_FALSE(entry.contains("hubs"));
    EXPECT_EQ(entry["self"], "http://例え.jp/self");
    EXPECT_FALSE(saved["blogs"].contains("http://bad.example/\xEF\xBF\xBD")) << "an entry left empty goes";
}

TEST_F(AnnounceFileTest, AnEntryMovesWithItsSiteUrl) {
    AnnounceBlog old;
    old.feed = "http://old.example/feed";
    old.feedSource = FeedSource::Set;
    old.indexNowKey = "oldkey12";
    old.state = {{"seen", json::array({"1"})}};
    AnnounceBlog there;
    there.feed = "http://new.example/feed";
    there.feedSource = FeedSource::Found;
    Update([&](AnnounceFile& a) {
        a.SetBlog("http://old.example/", old);
        a.SetBlog("http://taken.example/", there);
    });
    // The old entry moves by copy then remove; copying onto the taken site merges into it, copying
    // from a site with no entry does nothing, and copying to an empty URL makes no entry.
    Update([](AnnounceFile& a) {
        a.CopyBlog("http://old.example/", "http://new.example/");
        a.RemoveBlog("http://old.example/");
        a.CopyBlog("http://new.example/", "http://taken.example/");
        a.CopyBlog("http://nothing.example/", "http://elsewhere.example/");
        a.CopyBlog("http://new.example/", "");
    });
    AnnounceFile announce = Loaded();
    EXPECT_EQ(announce.Sites(), (std::vector<std::string>{"http://new.example/", "http://taken.example/"}));
    EXPECT_EQ(announce.Blog("http://new.example/"), old) << "feed, keys and state go with the blog";
    // The merge keeps taken's own feed and source and fills in only what it lacked: the IndexNow
    // key and the state.
    AnnounceBlog merged = there;
    merged.indexNowKey = old.indexNowKey;
    merged.state = old.state;
    EXPECT_EQ(announce.Blog("http://taken.example/"), merged) << "an entry already there keeps its own values";
}

TEST_F(AnnounceFileTest, SettingsByTheirDottedKeys) {
    struct Case {
        const char* key;
        const char* text;
        SettingError error;
        json value;
    } cases[] = {
        {"indexnow.endpoint", "https://www.bing.com/indexnow", SettingError::None, "https://www.bing.com/indexnow"},
        {"indexnow.endpoint", "www.bing.com/indexnow", SettingError::BadValue, nullptr},
        {"indexnow.endpoint", "ftp://x/", SettingError::BadValue, nullptr},
        {"ping.extended", "false", SettingError::None, false},
        {"ping.extended", "true", SettingError::None, true},
        {"ping.extended", "yes", SettingError::BadValue, nullptr},
        {"ping.min-interval", "0", SettingError::None, 0},
        {"ping.min-interval", "1440", SettingError::None, 1440},
        {"ping.min-interval", "1441", SettingError::BadValue, nullptr},
        {"ping.min-interval", "-5", SettingError::BadValue, nullptr},
        {"ping.min-interval", "15m", SettingError::BadValue, nullptr},
        {"ping.min-interval", "", SettingError::BadValue, nullptr},
        {"ping.interval", "15", SettingError::UnknownKey, nullptr},
        {"settings", "{}", SettingError::UnknownKey, nullptr},
    };
    // SettingFromText turns text into a typed JSON value by key: digits become a number from 0 to
    // 1440, true or false a bool, and the endpoint must be an absolute http or https URL. Any
    // error must carry a message.
    for (const Case& c : cases) {
        SettingValue v = SettingFromText(c.key, c.text);
        EXPECT_EQ(v.error, c.error) << c.key << " " << c.text;
        if (c.error == SettingError::None) {
            EXPECT_EQ(v.value, c.value) << c.key << " " << c.text;
        } else {
            EXPECT_FALSE(v.message.empty());
        }
    }
    // SetSetting checks values the same way, so 60 is kept, -1 leaves the 60, and an unknown key
    // adds nothing to the document.
    Update([](AnnounceFile& a) {
        a.SetSetting("ping.min-interval", 60);
        a.SetSetting("ping.min-interval", -1);  // refused: the value stays
        a.SetSetting("no.such", 1);
    });
    AnnounceFile announce = Loaded();
    EXPECT_EQ(announce.Settings().minIntervalMinutes, 60);
    // Setting gives the stored value or the default, and SettingText turns it back into text; the
    // keys never set still read as their defaults.
    EXPECT_EQ(SettingText(announce.Setting("ping.min-interval")), "60");
    EXPECT_EQ(SettingText(announce.Setting("ping.extended")), "true");
    EXPECT_EQ(SettingText(announce.Setting("indexnow.endpoint")), "https://api.indexnow.org/indexnow");
    EXPECT_FALSE(announce.document()["settings"].contains("no.such"));
}

TEST_F(AnnounceFileTest, ProcessesWritingAtOnceLoseNothing) {
    // 8 processes each make 5 separate changes, each adding its own site, so all 40 entries
    // survive only if every read, change and write is kept apart from the others.
    constexpr int kProcesses = 8, kEach = 5;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child reports its failed changes as its exit status and leaves with _exit, which
        // skips the exit handlers it inherited from the test process.
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kEach; ++i) {
                AnnounceFile announce;
                // Each ChangeAnnounceFile call without a value counts as one failure.
                failures += !ChangeAnnounceFile(kAnnounceFileName, announce, [&](AnnounceFile& a) {
                    const std::string name = "http://b" + std::to_string(p) + "-" + std::to_string(i) + "/";
                    a.SetBlog(name, WithFeed(name + "feed"));
                    return true;
                }).has_value();
            }
            ::_exit(failures);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Passes only when the child exited normally with no failed change.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(Loaded().Sites().size(), static_cast<std::size_t>(kProcesses * kEach));
    // Only the announce file may remain in the directory, so no writer may leave a temporary file
    // behind.
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_EQ(entry.path().filename(), kAnnounceFileName) << "no temp file is left";
}

// The state keeps each target's URL whole, a ranking site's id among them: such a file is
// kept from other users, as "ping.txt" is, wherever in the state the URL stands.
TEST_F(AnnounceFileTest, AFileNamingAPrivateTargetIsMadeOwnerOnly) {
    // The ranking URL carries an account segment in its path; each case puts such a URL, or a hub
    // with a token, in a different place in the state.
    const std::string ranking = "https://ping.blogmura.com/xmlrpc/member123/";
    struct Case {
        const char* name;
        json state;
        mode_t mode;
    };
    const std::vector<Case> cases = {
        {"public servers only", {{"targets", {{"http://rpc.example.com/RPC2", "2026-12-01T00:00:00Z"}}}}, 0644},
        {"an account, no URL", {{"baseline_pending", {"mastodon me"}}}, 0644},
        {"a ranking site took a ping", {{"targets", {{ranking, "2026-12-01T00:00:00Z"}}}}, 0600},
        {"an item a ranking site took", {{"items", {{{"id", "a"}, {"taken", {{ranking, 1}}}}}}}, 0600},
        {"a hub with a token waits", {{"waits", {{"websub https://hub.example.com/?token=t", 1}}}}, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kAnnounceFileName, json{{"blogs", {{"https://blog.example.jp/", {{"state", c.state}}}}}}.dump());
        // The mode is reset to 0644 first, so a 0600 result can come only from the save.
        ASSERT_EQ(::chmod(kAnnounceFileName, 0644), 0);
        // The change itself touches only a setting; the resulting mode depends on what the state
        // holds.
        Update([](AnnounceFile& a) { a.SetSetting("ping.extended", false); });
        struct stat info {};
        ASSERT_EQ(::stat(kAnnounceFileName, &info), 0);
        // Only the permission bits are compared, ignoring the file-type bits in st_mode.
        EXPECT_EQ(info.st_mode & 0777, c.mode);
    }
}

TEST_F(AnnounceFileTest, AFailedSaveLeavesTheOldFile) {
    Update([](AnnounceFile& a) { a.SetBlog("http://a/", WithFeed("http://a/feed")); });
    const std::string old = ReadFile(kAnnounceFileName);
    // ScopedFailure makes the rename call fail with EIO while it lives, so the save fails at its
    // Replace step after the change has been made in memory.
    sys::ScopedFailure failure(sys::Call::Rename, EIO);
    AnnounceFile announce;
    auto written = ChangeAnnounceFile(kAnnounceFileName, announce, [](AnnounceFile& a) {
        a.RemoveBlog("http://a/");
        return true;
    });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, AnnounceFileError::Unwritable);
    EXPECT_EQ(written.error().failure.problem, FileProblem::System);
    EXPECT_EQ(written.error().failure.step, FileStep::Replace);
    EXPECT_EQ(written.error().failure.errnum, EIO);
    // The failed rename leaves the old bytes on disk, with the entry still there.
    EXPECT_EQ(ReadFile(kAnnounceFileName), old);
    EXPECT_TRUE(announce.HasBlog("http://a/")) << "afterwards it holds what is on disk";
}

}  // namespace
}  // namespace corvalle
