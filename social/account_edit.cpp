/*
 * Turns typed account fields into a SocialAccount, then keeps or forgets that account in two
 * places: the announce file and a CredentialStore. CheckAccountInput checks only the fields of the
 * chosen kind and stops at the first problem. SaveAccount clears the store's entry for the name,
 * puts the new secret, then rewrites the announce file. RemoveAccount edits the file first and
 * touches the store only when an account was really taken out. Failures from either place come
 * back as the AccountSaveProblem variant.
 */
#include "account_edit.h"

#include <algorithm>

namespace corvalle {

// Empty input and anything over 4096 bytes are refused; then every char must lie strictly between
// space (0x20) and DEL (0x7F). A pasted trailing newline or space therefore fails, and so do bytes
// of 0x80 and above, whether char is signed or not.
bool IsPlainSecret(std::string_view secret) {
    return !secret.empty() && secret.size() <= 4096 &&
           std::all_of(secret.begin(), secret.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

tl::expected<SocialAccount, AccountRefusal> CheckAccountInput(const AccountInput& input) {
    auto refuse = [](AccountField field, std::string why) {
        return tl::unexpected(AccountRefusal{field, std::move(why)});
    };
    SocialAccount account;
    account.name = input.name;
    account.kind = input.kind;
    // The name is checked before the kind's own fields, so a bad name is the refusal reported even
    // when other fields are wrong too.
    if (auto problem = AccountNameProblem(input.name)) return refuse(AccountField::Name, *problem);
    if (input.kind == AccountKind::Mastodon) {
        if (auto problem = ServerUrlProblem(input.instance)) return refuse(AccountField::Instance, *problem);
        account.instance = TrimmedServerUrl(input.instance);
    } else {
        if (auto problem = HandleProblem(input.handle)) return refuse(AccountField::Handle, *problem);
        if (auto problem = ServerUrlProblem(input.pds)) return refuse(AccountField::Pds, *problem);
        // front() runs only after HandleProblem has passed the handle, and only one leading '@' is
        // dropped: "@a.b" becomes "a.b".
        account.handle = input.handle.front() == '@' ? input.handle.substr(1) : input.handle;
        account.pds = TrimmedServerUrl(input.pds);
    }
    return account;
}

// Any variant that does not hold a CredentialFailure must hold an AnnounceProblem, whose message
// is used as it stands.
std::string AccountSaveProblemText(const AccountSaveProblem& problem) {
    if (const auto* credential = std::get_if<CredentialFailure>(&problem)) return CredentialFailureText(*credential);
    return std::get<AnnounceProblem>(problem).message;
}

tl::expected<AccountSaved, AccountSaveProblem> SaveAccount(const std::filesystem::path& announceFile,
                                                          const SocialAccount& account, const std::string& secret,
                                                          const CredentialStore& store) {
    // A new secret makes any session of the old one stale.
    if (auto removed = store.Remove(account.name); !removed) return tl::unexpected(AccountSaveProblem(removed.error()));
    // Put reports where the secret ended up, and that place is returned as secretIn.
    auto stored = store.Put(account.name, CredentialSlot::Secret, secret);
    if (!stored) return tl::unexpected(AccountSaveProblem(stored.error()));
    AccountSaved saved;
    saved.secretIn = *stored;
    AnnounceFile announce;
    auto written = ChangeAnnounceFile(announceFile, announce, [&](AnnounceFile& file) {
        // This is read before SetAccount changes the file, so replaced tells whether the name was
        // already listed.
        saved.replaced = file.Account(account.name).has_value();
        file.SetAccount(account);
        return true;
    });
    if (!written) return tl::unexpected(AccountSaveProblem(written.error()));
    return saved;
}

tl::expected<bool, AccountSaveProblem> RemoveAccount(const std::filesystem::path& announceFile,
                                                     const std::string& name, const CredentialStore& store) {
    bool removed = false;
    AnnounceFile announce;
    auto written = ChangeAnnounceFile(announceFile, announce, [&](AnnounceFile& file) {
        // The callback returns the same flag it records, so when the name is absent it returns
        // false.
        removed = file.RemoveAccount(name);
        return removed;
    });
    if (!written) return tl::unexpected(AccountSaveProblem(written.error()));
    if (!removed) return false;
    // The store is cleared for the name only after the file no longer lists the account.
    if (auto forgotten = store.Remove(name); !forgotten) return tl::unexpected(AccountSaveProblem(forgotten.error()));
    return true;
}

}  // namespace corvalle
