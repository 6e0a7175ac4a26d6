// Adding and removing an account as the command line and the window both do it: the
// typed fields checked field by field, the account in "announce.json" and its secret in
// the credential store only, a replaced account's old session forgotten.
#include "account_edit.h"
#include "support/announce_read.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvalle {
namespace {

namespace fs = std::filesystem;

// Sets only name and instance; kind stays at AccountInput's default.
AccountInput Mastodon(std::string name, std::string instance) {
    AccountInput input;
    input.name = std::move(name);
    input.instance = std::move(instance);
    return input;
}

// Sets the Bluesky kind, name, handle and PDS, with the PDS defaulting to kDefaultPds.
AccountInput Bluesky(std::string name, std::string handle, std::string pds = std::string(kDefaultPds)) {
    AccountInput input;
    input.kind = AccountKind::Bluesky;
    input.name = std::move(name);
    input.handle = std::move(handle);
    input.pds = std::move(pds);
    return input;
}

// Each case either passes the check or is refused for exactly the named field, with a non-empty
// reason.
TEST(AccountInputTest, EachFieldIsCheckedAndTheOtherKindsFieldsAreIgnored) {
    const struct {
        AccountInput input;
        std::optional<AccountField> refused;
    } cases[] = {
        {Mastodon("masto", "https://m.example//"), std::nullopt},
        {Mastodon("", "https://m.example"), AccountField::Name},
        {Mastodon("-x", "https://m.example"), AccountField::Name},
        {Mastodon("名前", "https://m.example"), AccountField::Name},
        {Mastodon("masto", "m.example"), AccountField::Instance},
        {Mastodon("masto", "https://m.example/?q=1"), AccountField::Instance},
        {Mastodon("masto", "https://user:pw@m.example"), AccountField::Instance},
        {Bluesky("sky", "@alice.bsky.social"), std::nullopt},
        {Bluesky("sky", "not a handle"), AccountField::Handle},
        {Bluesky("sky", "alice.bsky.social", "ftp://pds.example"), AccountField::Pds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.name + " " + c.input.instance + c.input.handle + " " + c.input.pds);
        AccountInput input = c.input;
        // Junk is appended to instance for Bluesky inputs, and they must still pass, which shows
        // that instance is not checked for that kind.
        input.instance += c.input.kind == AccountKind::Bluesky ? "not a url" : "";  // ignored for Bluesky
        const auto checked = CheckAccountInput(input);
        // A check passes exactly when the case names no refused field.
        ASSERT_EQ(checked.has_value(), !c.refused);
        if (c.refused) {
            EXPECT_EQ(checked.error().field, *c.refused);
            EXPECT_FALSE(checked.error().why.empty());
        }
    }
    EXPECT_EQ(CheckAccountInput(Mastodon("masto", "https://m.example//"))->instance, "https://m.example");
    const auto sky = CheckAccountInput(Bluesky("sky", "@alice.bsky.social", "https://pds.example/"));
    // The leading "@" is dropped from the handle, the PDS loses its trailing slash, and a Bluesky
    // account's instance ends up empty.
    EXPECT_EQ(sky->handle, "alice.bsky.social");
    EXPECT_EQ(sky->pds, "https://pds.example");
    EXPECT_TRUE(sky->instance.empty());
}

TEST(AccountInputTest, ASecretIsOnePrintableLine) {
    // Letters, digits and the marks shown are accepted; empty text, a space, a newline, a tab,
    // non-ASCII and more than 4096 bytes are refused.
    EXPECT_TRUE(IsPlainSecret("abc-DEF_123.~+/="));
    for (const std::string& bad : std::vector<std::string>{"", "two words", "line\n", "tab\t", "ä", std::string(4097, 'a')})
        EXPECT_FALSE(IsPlainSecret(bad)) << bad;
    // 4096 bytes is the longest secret accepted.
    EXPECT_TRUE(IsPlainSecret(std::string(4096, 'a')));
}

class AccountSaveTest : public test::InWorkDir {
protected:
    fs::path announce_ = fs::current_path() / kAnnounceFileName;
    // The store is given only a file under the work directory, so the secrets the test writes stay
    // there.
    CredentialStore store_{CredentialPlaces{std::nullopt, false, fs::current_path() / "config" / "credentials"}};
};

TEST_F(AccountSaveTest, TheSecretGoesToTheStoreAndAReplacedAccountLosesItsOldSession) {
    const SocialAccount masto = *CheckAccountInput(Mastodon("masto", "https://m.example"));
    auto saved = SaveAccount(announce_, masto, "token-1", store_);
    ASSERT_TRUE(saved) << AccountSaveProblemText(saved.error());
    EXPECT_FALSE(saved->replaced);
    // With only a file place configured, the secret lands in the file.
    EXPECT_EQ(saved->secretIn, CredentialSource::File);
    // A session stored under the first secret, so the test can see it dropped when the account is
    // replaced.
    ASSERT_TRUE(store_.Put("masto", CredentialSlot::Session, "old-session"));

    SocialAccount moved = masto;
    moved.instance = "https://m2.example";
    saved = SaveAccount(announce_, moved, "token-2", store_);
    ASSERT_TRUE(saved);
    // Saving the same name again replaces the account and its secret.
    EXPECT_TRUE(saved->replaced);
    EXPECT_EQ(store_.Get("masto", CredentialSlot::Secret).value_or("?"), "token-2");
    EXPECT_FALSE(store_.Get("masto", CredentialSlot::Session)) << "the old secret's session is stale";
    AnnounceFile announce;
    ASSERT_TRUE(test::ReadAnnounce(announce_, announce));
    EXPECT_EQ(announce.Accounts(), std::vector<SocialAccount>{moved});
    const std::string text = test::ReadFile(announce_);
    // No token text may appear in announce.json.
    EXPECT_EQ(text.find("token-"), std::string::npos) << text;

    auto removed = RemoveAccount(announce_, "masto", store_);
    ASSERT_TRUE(removed);
    EXPECT_TRUE(*removed);
    EXPECT_FALSE(store_.Get("masto", CredentialSlot::Secret));
    ASSERT_TRUE(test::ReadAnnounce(announce_, announce));
    EXPECT_TRUE(announce.Accounts().empty());
    // value_or(true) makes an error fail the check too: removing an absent account must succeed
    // and report false.
    EXPECT_EQ(RemoveAccount(announce_, "masto", store_).value_or(true), false);
}

TEST_F(AccountSaveTest, AnUnreadableFileKeepsTheAccountOutAndIsTyped) {
    test::WriteFile(announce_, "{not json");
    const SocialAccount masto = *CheckAccountInput(Mastodon("masto", "https://m.example"));
    auto saved = SaveAccount(announce_, masto, "token-1", store_);
    ASSERT_FALSE(saved);
    ASSERT_TRUE(std::holds_alternative<AnnounceProblem>(saved.error()));
    // The refused save leaves the unreadable file byte for byte as it was.
    EXPECT_EQ(test::ReadFile(announce_), "{not json") << "a file that cannot be read is not overwritten";
    auto removed = RemoveAccount(announce_, "masto", store_);
    ASSERT_FALSE(removed);
    EXPECT_TRUE(std::holds_alternative<AnnounceProblem>(removed.error()));
}

}  // namespace
}  // namespace corvalle
