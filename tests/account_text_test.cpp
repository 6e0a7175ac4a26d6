// The window's Japanese for accounts: each credential failure and each refused field says
// what is wrong in its own words, with the file, mode or owner it is about, and never an
// English word of the core's.
#include "account_text.h"

#include <gtest/gtest.h>

#include <set>

namespace corvalle {
namespace {

// Each case pairs a credential failure with fragments its Japanese text must contain. The failures
// share the account and path, so only the code and its detail differ.
TEST(AccountText, EachCredentialFailureNamesWhatItIsAbout) {
    CredentialFailure missing;
    missing.code = CredentialError::NotFound;
    missing.account = "masto";
    CredentialFailure open = missing;
    open.code = CredentialError::ModeTooOpen;
    open.path = "/home/u/.config/corvalle/credentials";
    open.mode = 0644;
    CredentialFailure foreign = open;
    foreign.code = CredentialError::NotOwner;
    foreign.owner = 1001;
    CredentialFailure keyring = missing;
    keyring.code = CredentialError::SecretService;
    keyring.reason = "Cannot create an item in a locked collection";
    const struct {
        CredentialFailure failure;
        std::vector<std::string> parts;
    } cases[] = {
        {missing, {"「masto」", "見つかりません"}},
        {open, {open.path, "モード 0644", "chmod 600"}},
        {foreign, {open.path, "UID 1001"}},
        {keyring, {"キーリング", keyring.reason}},
    };
    // The texts are gathered in a set so that the final check can show no two failures read alike.
    std::set<std::string> texts;
    for (const auto& c : cases) {
        const std::string text = CredentialFailureJapanese(c.failure);
        for (const std::string& part : c.parts) EXPECT_NE(text.find(part), std::string::npos) << text << " / " << part;
        texts.insert(text);
        // Wrapping the failure in AccountProblem or AccountSaveProblem must give the same text as
        // rendering it directly.
        EXPECT_EQ(AccountProblemJapanese(AccountProblem(c.failure)), text);
        EXPECT_EQ(AccountSaveProblemJapanese(AccountSaveProblem(c.failure)), text);
    }
    EXPECT_EQ(texts.size(), std::size(cases));
}

TEST(AccountText, NetworkRefusalsSayWhatToDo) {
    Failure refused;
    refused.code = FailureCode::Unauthorized;
    refused.httpStatus = 401;
    refused.said = "The access token is invalid";
    // The text joins the status, the advice and the server's words, the last in full-width
    // parentheses.
    EXPECT_EQ(AccountProblemJapanese(AccountProblem(refused)),
              "HTTP 401: アカウントの認証が拒否されました。トークンかアプリパスワードを確かめてください（The access token is invalid）");
    Failure limited;
    limited.code = FailureCode::RateLimited;
    limited.httpStatus = 429;
    limited.until = "2026-12-12T17:40:00Z";
    const std::string text = NetworkFailureJapanese(limited);
    // The rate-limit text must not mention IndexNow, and it must invite another try.
    EXPECT_EQ(text.find("IndexNow"), std::string::npos) << "a rate limit of an account holds no blog back: " << text;
    EXPECT_NE(text.find("もう一度試して"), std::string::npos) << text;
}

TEST(AccountText, EachFieldHasItsOwnRefusalAndPlacesReadAsTheListShowsThem) {
    std::set<std::string> texts;
    for (AccountField field : {AccountField::Name, AccountField::Instance, AccountField::Handle, AccountField::Pds})
        texts.insert(AccountRefusalText(field));
    // Four fields give four distinct refusals.
    EXPECT_EQ(texts.size(), 4u);
    EXPECT_EQ(AccountPlace({"m", AccountKind::Mastodon, "https://m.example", "", ""}), "https://m.example");
    // A Bluesky place is the handle with "@" and then its PDS in full-width parentheses; a
    // Mastodon place is just the instance.
    EXPECT_EQ(AccountPlace({"s", AccountKind::Bluesky, "", "alice.bsky.social", "https://bsky.social"}),
              "@alice.bsky.social（https://bsky.social）");
    EXPECT_EQ(AccountKindLabel(AccountKind::Bluesky), "Bluesky");
}

}  // namespace
}  // namespace corvalle
