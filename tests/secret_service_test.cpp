// Secrets in a real Secret Service: GNOME Keyring on a private session bus (with-keyring.sh).
#include "credential_store.h"
#include "secret_service.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace corvalle {
namespace {

// Each test runs in its own working folder and is skipped, not failed, when no Secret Service
// answers, so a machine without a keyring still passes the suite.
class SecretServiceTest : public test::InWorkDir {
protected:
    void SetUp() override {
        if (!SecretServiceOffered(&std::getenv))
            GTEST_SKIP() << "no Secret Service on the session bus (run through tests/with-keyring.sh, which needs "
                            "gnome-keyring and dbus)";
    }
};

// One secret is overwritten while another account and another slot are stored beside it. This
// checks that entries are kept apart by both account name and slot, and that a second Put on the
// same pair replaces the first value.
TEST_F(SecretServiceTest, TheStoreKeepsSecretsInTheKeyringAndNoFile) {
    const std::filesystem::path file = std::filesystem::current_path() / "credentials";
    const CredentialStore store{CredentialPlaces{std::nullopt, true, file}};
    ASSERT_EQ(store.Writable(), CredentialSource::SecretService);
    auto put = store.Put("masto", CredentialSlot::Secret, "tök-1");
    ASSERT_TRUE(put) << CredentialFailureText(put.error());
    EXPECT_EQ(*put, CredentialSource::SecretService);
    ASSERT_TRUE(store.Put("masto", CredentialSlot::Session, "session-1"));
    ASSERT_TRUE(store.Put("other", CredentialSlot::Secret, "other-1"));
    ASSERT_TRUE(store.Put("masto", CredentialSlot::Secret, "tök-2"));

    EXPECT_EQ(store.Get("masto", CredentialSlot::Secret).value_or("?"), "tök-2");
    EXPECT_EQ(store.Get("masto", CredentialSlot::Session).value_or("?"), "session-1");
    EXPECT_FALSE(std::filesystem::exists(file)) << "a secret went to the file although a keyring is there";

    // Removing "masto" must clear both of its slots and leave "other" alone, as the Gets below
    // check.
    ASSERT_TRUE(store.Remove("masto"));
    auto gone = store.Get("masto", CredentialSlot::Secret);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, CredentialError::NotFound);
    // A miss still reports where it looked, so the error names the keyring and not the file.
    EXPECT_EQ(gone.error().source, CredentialSource::SecretService);
    EXPECT_FALSE(store.Get("masto", CredentialSlot::Session));
    EXPECT_EQ(store.Get("other", CredentialSlot::Secret).value_or("?"), "other-1");
}

TEST_F(SecretServiceTest, TheEnvironmentChoosesTheKeyringWhenTheBusOffersIt) {
    // The lookup returns null for the two bus variables and passes every other name on to getenv.
    // This makes the same process look like a machine with no session bus.
    EXPECT_TRUE(CredentialStore::FromEnvironment().places().secretService);
    // The same machine with no bus named: the file.
    auto noBus = [](const char* name) -> const char* {
        // Wrapping the name in a string_view makes == compare text; comparing two const char*
        // values would only compare pointers.
        const std::string_view n(name);
        return n == "DBUS_SESSION_BUS_ADDRESS" || n == "XDG_RUNTIME_DIR" ? nullptr : std::getenv(name);
    };
    EXPECT_FALSE(CredentialPlacesFrom(noBus).secretService);
}

}  // namespace
}  // namespace corvalle
