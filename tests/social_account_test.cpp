// The accounts in "announce.json": kept beside the blogs, merged into the file as it is on
// disk, never holding a secret.
#include "announce_file.h"
#include "social_account.h"
#include "support/announce_read.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvalle {
namespace {

using test::ReadFile;
using test::WriteFile;

// file_ is an absolute path to the announce file inside the test's working folder, so it stays
// valid whatever the current directory is later.
class AccountFileTest : public test::InWorkDir {
protected:
    std::filesystem::path file_ = std::filesystem::current_path() / kAnnounceFileName;
};

TEST_F(AccountFileTest, AccountsJoinTheFileKeepingWhatOthersWrote) {
    // The seed holds a setting, a blog, an account with a key the program does not model ("note"),
    // and an unknown top-level "extra". Every one of them must survive the change below.
    WriteFile(file_, R"({"settings": {"ping.extended": false}, "blogs": {"http://b.example/": {"feed": "http://b.example/f"}},
                        "accounts": {"old": {"kind": "mastodon", "instance": "https://m.example", "note": "mine"}},
                        "extra": 1})");
    AnnounceFile announce;
    // The callback edits the AnnounceFile it is given and returns true. The test then rereads the
    // file from disk to see what was really written.
    auto written = ChangeAnnounceFile(file_, announce, [](AnnounceFile& file) {
        file.SetAccount({"sky", AccountKind::Bluesky, "", "alice.example", "https://pds.example"});
        // SetAccount with a name that already exists replaces that entry; here only the instance
        // of "old" changes.
        SocialAccount old = *file.Account("old");
        old.instance = "https://m2.example";
        file.SetAccount(old);
        return true;
    });
    ASSERT_TRUE(written) << written.error().message;

    AnnounceFile again;
    ASSERT_TRUE(test::ReadAnnounce(file_, again));
    EXPECT_FALSE(again.Settings().extendedPing);
    EXPECT_EQ(again.Blog("http://b.example/").feed, "http://b.example/f");
    EXPECT_EQ(again.document()["extra"], 1);
    EXPECT_EQ(again.document()["accounts"]["old"]["note"], "mine");  // an unknown key stays
    const std::vector<SocialAccount> accounts = again.Accounts();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0], (SocialAccount{"old", AccountKind::Mastodon, "https://m2.example", "", ""}));
    EXPECT_EQ(accounts[1], (SocialAccount{"sky", AccountKind::Bluesky, "", "alice.example", "https://pds.example"}));

    // The second RemoveAccount("sky") returns false because the account is already gone, so
    // removal reports whether anything was there.
    ASSERT_TRUE(ChangeAnnounceFile(file_, again, [](AnnounceFile& file) {
        EXPECT_TRUE(file.RemoveAccount("old"));
        EXPECT_TRUE(file.RemoveAccount("sky"));
        EXPECT_FALSE(file.RemoveAccount("sky"));
        return true;
    }));
    // The raw text is searched, so even an empty "accounts" key left in the file would fail here.
    EXPECT_EQ(ReadFile(file_).find("accounts"), std::string::npos) << "an empty accounts object was left";
}

TEST_F(AccountFileTest, ABlueskyAccountWithoutPdsUsesBlueskysOwn) {
    WriteFile(file_, R"({"accounts": {"sky": {"kind": "bluesky", "handle": "a.bsky.social"}}})");
    AnnounceFile announce;
    ASSERT_TRUE(test::ReadAnnounce(file_, announce));
    // The file gives no "pds" for this Bluesky account, so reading fills in kDefaultPds. An
    // unknown name yields an empty result.
    EXPECT_EQ(announce.Account("sky")->pds, kDefaultPds);
    EXPECT_FALSE(announce.Account("nobody"));
}

TEST_F(AccountFileTest, AWrongAccountEntryMakesTheFileBrokenAndItStaysAsItIs) {
    // Three faults are tried: "accounts" is not an object, the kind is unknown, and the instance
    // is not a string. Each one makes the whole file Broken.
    for (const char* text : {R"({"accounts": []})", R"({"accounts": {"a": {"kind": "myspace"}}})",
                             R"({"accounts": {"a": {"kind": "mastodon", "instance": 5}}})"}) {
        SCOPED_TRACE(text);
        WriteFile(file_, text);
        auto read = AnnounceFile::Read(file_);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, AnnounceFileError::Broken);
        AnnounceFile announce;
        // Even a callback that changes nothing is refused on a broken file, and the bytes on disk
        // stay exactly as they were written.
        EXPECT_FALSE(ChangeAnnounceFile(file_, announce, [](AnnounceFile&) { return true; }));
        EXPECT_EQ(ReadFile(file_), text);
    }
}

TEST(SocialAccountTest, NamesUrlsAndHandlesAreChecked) {
    for (const char* good : {"main", "blog.masto", "a_1-2", "M"}) EXPECT_FALSE(AccountNameProblem(good)) << good;
    const std::string tooLong(65, 'a');
    // Refused names include an empty name, a leading "-" or ".", a slash, a space, non-ASCII text,
    // ".." and 65 characters; "M" and inner dots, underscores and hyphens pass.
    for (std::string_view bad : {std::string_view(""), std::string_view("-x"), std::string_view(".x"), std::string_view("a/b"),
                                 std::string_view("a b"), std::string_view("ア"), std::string_view(".."), std::string_view(tooLong)})
        EXPECT_TRUE(AccountNameProblem(bad)) << bad;
    for (const char* good : {"https://mastodon.social", "http://127.0.0.1:8080/", "https://x.example/sub"})
        EXPECT_FALSE(ServerUrlProblem(good)) << good;
    // A server URL must be http or https with a host, and may carry no user part, query, fragment
    // or space.
    for (const char* bad : {"mastodon.social", "ftp://x.example", "https://user@x.example", "https://x.example/?a",
                            "https://x.example/#f", "https://x .example", "https://"})
        EXPECT_TRUE(ServerUrlProblem(bad)) << bad;
    EXPECT_EQ(TrimmedServerUrl("https://x.example//"), "https://x.example");
    // A leading "@" is accepted, but "@" alone or a handle with a space is refused.
    EXPECT_FALSE(HandleProblem("@alice.bsky.social"));
    EXPECT_TRUE(HandleProblem("alice bsky"));
    EXPECT_TRUE(HandleProblem("@"));
}

}  // namespace
}  // namespace corvalle
