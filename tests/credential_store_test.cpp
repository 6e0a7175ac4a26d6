// The credentials file and the order of the sources: systemd's folder first, then the
// file (the Secret Service has tests of its own, on a private keyring).
#include "credential_file.h"
#include "credential_store.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace corvalle {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class CredentialFileTest : public test::InWorkDir {
protected:
    // The path is built from current_path() when the fixture is constructed. store_ is declared
    // after file_, so it is initialized after it and can take file_ as its file.
    fs::path file_ = fs::current_path() / "config" / "corvalle" / "credentials";
    CredentialStore store_{CredentialPlaces{std::nullopt, false, file_}};
};

// Returns the permission bits plus the setuid, setgid and sticky bits, without the file-type bits.
// If stat fails, the EXPECT records it and st stays zeroed, so the result is 0.
unsigned ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Put reports where it stored the value, here the file, since the fixture's places name no systemd
// folder and no Secret Service. Its result also tests true on success, which the next lines rely
// on.
TEST_F(CredentialFileTest, KeepsEachSlotPrivatelyAndForgetsOneAccountOnly) {
    ASSERT_EQ(store_.Put("masto", CredentialSlot::Secret, "token-1"), CredentialSource::File);
    ASSERT_TRUE(store_.Put("sky", CredentialSlot::Secret, "app-pw"));
    ASSERT_TRUE(store_.Put("sky", CredentialSlot::Session, "refresh-jwt"));
    // A second Put to the same account and slot overwrites the value, as the Get of token-2 below
    // shows.
    ASSERT_TRUE(store_.Put("masto", CredentialSlot::Secret, "token-2"));  // replaced, not added

    // The file is readable and writable by its owner only, and the folder the store created is
    // usable by the owner only.
    EXPECT_EQ(ModeOf(file_), 0600u);
    EXPECT_EQ(ModeOf(file_.parent_path()), 0700u);
    EXPECT_EQ(store_.Get("masto", CredentialSlot::Secret).value_or("?"), "token-2");
    EXPECT_EQ(store_.Get("sky", CredentialSlot::Session).value_or("?"), "refresh-jwt");

    // Removing an account drops both of its slots and leaves other accounts alone.
    ASSERT_TRUE(store_.Remove("sky"));
    for (CredentialSlot slot : {CredentialSlot::Secret, CredentialSlot::Session}) {
        auto gone = store_.Get("sky", slot);
        ASSERT_FALSE(gone);
        EXPECT_EQ(gone.error().code, CredentialError::NotFound);
    }
    EXPECT_EQ(store_.Get("masto", CredentialSlot::Secret).value_or("?"), "token-2");
    // After Remove rewrote the file, the mode is still 0600 and exactly one entry sits in the
    // folder, the credentials file itself.
    EXPECT_EQ(ModeOf(file_), 0600u);  // the save kept the mode
    EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()), 1)
        << "a temporary file was left beside the credentials";
}

// With no file at all, Get gives NotFound, and the failure text names the file's path so the user
// can see where the store looked.
TEST_F(CredentialFileTest, NothingStoredIsNotFoundAndRemovingNothingIsNoFailure) {
    auto missing = store_.Get("masto", CredentialSlot::Secret);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, CredentialError::NotFound);
    EXPECT_NE(CredentialFailureText(missing.error()).find(file_.string()), std::string::npos);
    EXPECT_TRUE(store_.Remove("masto"));
    // Remove of an account that was never stored succeeds without creating the file.
    EXPECT_FALSE(fs::exists(file_)) << "forgetting made a file";
}

// A file others may read, or one of another user's, is never read nor written.
TEST_F(CredentialFileTest, RefusesAFileOthersMayReadOrWrite) {
    ASSERT_TRUE(store_.Put("masto", CredentialSlot::Secret, "token"));
    // Each mode grants the group or others some access: read for both, read for the group, write
    // for others, or read and write for the group.
    for (unsigned mode : {0644u, 0640u, 0602u, 0660u}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(file_.c_str(), mode), 0);
        const std::string before = ReadFile(file_);
        auto read = store_.Get("masto", CredentialSlot::Secret);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, CredentialError::ModeTooOpen);
        // The error carries the mode that was found, and Remove is refused along with Get and Put.
        // Neither the content nor the mode may change.
        EXPECT_EQ(read.error().mode, mode);
        auto written = store_.Put("masto", CredentialSlot::Secret, "other");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().code, CredentialError::ModeTooOpen);
        EXPECT_FALSE(store_.Remove("masto"));
        EXPECT_EQ(ReadFile(file_), before);
        EXPECT_EQ(ModeOf(file_), mode) << "the refusal changed the mode";
    }
}

TEST_F(CredentialFileTest, RefusesAFileOfAnotherUser) {
    // Giving a file to another uid needs root, so an unprivileged run skips this test. The error
    // reports the owner uid that was found.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
    ASSERT_TRUE(store_.Put("masto", CredentialSlot::Secret, "token"));
    ASSERT_EQ(::chown(file_.c_str(), 65534, 65534), 0);
    auto read = store_.Get("masto", CredentialSlot::Secret);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, CredentialError::NotOwner);
    EXPECT_EQ(read.error().owner, 65534u);
    auto written = store_.Put("masto", CredentialSlot::Secret, "mine");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, CredentialError::NotOwner);
}

// The three texts are truncated JSON, an array instead of an object, and an "accounts" value that
// is not an object. Each is reported as a File error, and Put refuses to overwrite it.
TEST_F(CredentialFileTest, ABrokenFileIsReportedAndNeverSavedOver) {
    fs::create_directories(file_.parent_path());
    for (const char* text : {"{\"accounts\": {", "[1, 2]", "{\"accounts\": \"x\"}"}) {
        SCOPED_TRACE(text);
        WriteFile(file_, text);
        // The mode is set to 0600 so that the refusal comes from the content and not from the mode
        // check.
        ASSERT_EQ(::chmod(file_.c_str(), 0600), 0);
        auto read = store_.Get("masto", CredentialSlot::Secret);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, CredentialError::File);
        EXPECT_FALSE(store_.Put("masto", CredentialSlot::Secret, "token"));
        EXPECT_EQ(ReadFile(file_), text);
    }
}

// Environment of a test: names to values.
Getenv EnvOf(std::map<std::string, std::string> vars) {
    // The map lives in a shared_ptr captured by the lambda. It therefore outlives the call, and
    // the c_str pointers handed out stay valid while any copy of the Getenv lives.
    auto held = std::make_shared<std::map<std::string, std::string>>(std::move(vars));
    return [held](const char* name) -> const char* {
        auto it = held->find(name);
        // A name that is not in the map gives nullptr, as getenv does for an unset variable.
        return it == held->end() ? nullptr : it->second.c_str();
    };
}

TEST(CredentialPlacesTest, TheFileFollowsXdgConfigHomeAndNoBusMeansNoSecretService) {
    const CredentialPlaces xdg = CredentialPlacesFrom(EnvOf({{"HOME", "/home/me"}, {"XDG_CONFIG_HOME", "/cfg"}}));
    EXPECT_EQ(xdg.file, fs::path("/cfg/corvalle/credentials"));
    // None of these variables names a session bus, so the Secret Service is off. With no
    // CREDENTIALS_DIRECTORY there is also no systemd folder.
    EXPECT_FALSE(xdg.secretService);
    EXPECT_FALSE(xdg.systemdDir);
    // A relative XDG_CONFIG_HOME is not a place, as the XDG rules say.
    const CredentialPlaces home = CredentialPlacesFrom(EnvOf({{"HOME", "/home/me"}, {"XDG_CONFIG_HOME", "cfg"}}));
    // The relative value is ignored and the file falls back to HOME/.config.
    EXPECT_EQ(home.file, fs::path("/home/me/.config/corvalle/credentials"));
    const CredentialPlaces systemd =
        CredentialPlacesFrom(EnvOf({{"HOME", "/home/me"}, {"CREDENTIALS_DIRECTORY", "/run/credentials/x.service"}}));
    EXPECT_EQ(systemd.systemdDir, fs::path("/run/credentials/x.service"));
}

// systemd's credential comes first, for the secret only, and is never written.
TEST_F(CredentialFileTest, SystemdCredentialComesFirstAndStaysUntouched) {
    const fs::path dir = fs::current_path() / "run-credentials";
    fs::create_directories(dir);
    // The credential file ends in a newline, but Get returns the value without it.
    WriteFile(dir / "masto", "from-systemd\n");
    const CredentialStore store{CredentialPlaces{dir, false, file_}};
    // Put of the secret still succeeds and goes to the file; the systemd folder is only read.
    ASSERT_TRUE(store.Put("masto", CredentialSlot::Secret, "from-file"));
    ASSERT_TRUE(store.Put("masto", CredentialSlot::Session, "session"));
    ASSERT_TRUE(store.Put("sky", CredentialSlot::Secret, "sky-from-file"));

    EXPECT_EQ(store.Get("masto", CredentialSlot::Secret).value_or("?"), "from-systemd");
    // The session slot never comes from systemd, and an account with no file in the folder ("sky")
    // falls through to the credentials file.
    EXPECT_EQ(store.Get("masto", CredentialSlot::Session).value_or("?"), "session");
    EXPECT_EQ(store.Get("sky", CredentialSlot::Secret).value_or("?"), "sky-from-file");  // not passed: the file
    // Remove clears the credentials file but leaves the systemd file untouched, so its secret is
    // still returned afterwards.
    ASSERT_TRUE(store.Remove("masto"));
    EXPECT_EQ(ReadFile(dir / "masto"), "from-systemd\n");
    EXPECT_EQ(store.Get("masto", CredentialSlot::Secret).value_or("?"), "from-systemd");
    // A name that would leave the folder is not looked for there.
    WriteFile(fs::current_path() / "outside", "x");
    // "../outside" exists one level up, yet Get fails instead of returning it.
    EXPECT_FALSE(store.Get("../outside", CredentialSlot::Secret));
}

}  // namespace
}  // namespace corvalle
