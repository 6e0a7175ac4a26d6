/*
 * Renders the core's typed account values as the window's Japanese text: kind labels, places,
 * field refusals, and credential, save and network failures. The variant problem types are split
 * here, each part going to the function for its kind, so each failure is worded in one place.
 */
#include "account_text.h"

#include "file_failure_text.h"
#include "result_japanese.h"
#include "run_report.h"

#include <cstdio>

namespace corvalle {

std::string AccountKindLabel(AccountKind kind) { return kind == AccountKind::Mastodon ? "Mastodon" : "Bluesky"; }

std::string AccountPlace(const SocialAccount& account) {
    return account.kind == AccountKind::Mastodon ? account.instance : "@" + account.handle + "（" + account.pds + "）";
}

std::string AccountRefusalText(AccountField field) {
    switch (field) {
        case AccountField::Name:
            return "名前には半角の英数字と . _ - を1～64文字で使えます（先頭に . と - は使えません）。";
        case AccountField::Instance:
            return "インスタンスのURLを https://mastodon.example のように入力してください"
                   "（http:// か https:// で始まり、ユーザー名や ? # を含まないもの）。";
        case AccountField::Handle:
            return "ハンドルを alice.bsky.social のように入力してください（先頭の @ はあってもかまいません）。";
        // Pds falls through to the text after the switch, as does any value outside the listed
        // enumerators.
        case AccountField::Pds: break;
    }
    return "PDS のURLを https://bsky.social のように入力してください（http:// か https:// で始まるもの）。";
}

std::string CredentialFailureJapanese(const CredentialFailure& f) {
    switch (f.code) {
        case CredentialError::NotFound:
            return "アカウント「" + f.account + "」のトークン（アプリパスワード）が見つかりません。アカウントを追加し直してください";
        case CredentialError::ModeTooOpen: {
            char mode[8];
            // Only the permission bits are printed, as four octal digits; e.g. mode 0100644
            // becomes "0644". Eight bytes hold the four digits and the terminator.
            std::snprintf(mode, sizeof mode, "%04o", f.mode & 07777u);
            return "資格情報のファイル " + f.path + " はほかのユーザーも読めます（モード " + mode +
                   "）。使いません。chmod 600 で自分だけが読めるようにしてください";
        }
        case CredentialError::NotOwner:
            return "資格情報のファイル " + f.path + " はほかのユーザー（UID " + std::to_string(f.owner) + "）のものです。使いません";
        case CredentialError::File: return JapaneseFileFailure(f.file);
        // Secret Service, and any unlisted code, gets the keyring text after the switch.
        case CredentialError::SecretService: break;
    }
    // The reason is added in brackets only when it is not empty.
    return "デスクトップのキーリング（Secret Service）が使えません" + (f.reason.empty() ? "" : "（" + f.reason + "）");
}

std::string AccountSaveProblemJapanese(const AccountSaveProblem& problem) {
    // Anything that is not a CredentialFailure is taken as an AnnounceProblem and worded from its
    // file failure.
    if (const auto* credential = std::get_if<CredentialFailure>(&problem)) return CredentialFailureJapanese(*credential);
    return JapaneseFileFailure(std::get<AnnounceProblem>(problem).failure);
}

std::string NetworkFailureJapanese(const Failure& failure) {
    // A rate limit here holds no blog back: it only says when to try again.
    if (failure.code == FailureCode::RateLimited)
        return "HTTP " + std::to_string(failure.httpStatus) + ": 要求が多すぎます。" + LocalTime(failure.until) +
               " 以降にもう一度試してください";
    // Said in 「SNSアカウント」 itself: what to check, not where.
    if (failure.code == FailureCode::Unauthorized)
        return "HTTP " + std::to_string(failure.httpStatus) +
               ": アカウントの認証が拒否されました。トークンかアプリパスワードを確かめてください" +
               (failure.said.empty() ? "" : "（" + failure.said + "）");
    // Every other failure is worded as for a ping target.
    return JapaneseFailure(failure, TargetKind::Ping);
}

std::string AccountProblemJapanese(const AccountProblem& problem) {
    if (const auto* credential = std::get_if<CredentialFailure>(&problem)) return CredentialFailureJapanese(*credential);
    // Credential problems and network failures are worded by their own functions.
    return NetworkFailureJapanese(std::get<Failure>(problem));
}

}  // namespace corvalle
