// The window's Japanese for accounts on people's networks: their kind and place as the
// list shows them, and every refusal and failure of adding, testing and removing one,
// rendered from the core's typed values (never from its English words).
#pragma once

#include "account_check.h"
#include "account_edit.h"

#include <string>

namespace corvalle {

inline constexpr const char* kAccountSecretNotPlain =
    "トークン（アプリパスワード）は空白や改行を含まない1行で入力してください（4096文字まで）。";

// "Mastodon", "Bluesky".
std::string AccountKindLabel(AccountKind kind);
// The instance, or the handle and its PDS.
std::string AccountPlace(const SocialAccount& account);

// What is wrong with the field, and what it takes.
std::string AccountRefusalText(AccountField field);
std::string CredentialFailureJapanese(const CredentialFailure& failure);
// Why the account or its secret could not be kept or forgotten.
std::string AccountSaveProblemJapanese(const AccountSaveProblem& problem);
// Why a network refused the account's credential, or could not be asked.
std::string AccountProblemJapanese(const AccountProblem& problem);
std::string NetworkFailureJapanese(const Failure& failure);

}  // namespace corvalle
