// The "accounts" part of AnnounceFile.
#include "announce_file.h"

namespace corvalle {

namespace {
constexpr const char* kAccounts = "accounts";
}

// Entries that AccountEntryProblem objects to are skipped, so one bad account does not hide the
// rest.
std::vector<SocialAccount> AnnounceFile::Accounts() const {
    std::vector<SocialAccount> accounts;
    auto all = doc_.find(kAccounts);
    if (all == doc_.end() || !all->is_object()) return accounts;
    for (const auto& [name, entry] : all->items())
        if (!AccountEntryProblem(entry)) accounts.push_back(AccountFromEntry(name, entry));
    return accounts;
}

std::optional<SocialAccount> AnnounceFile::Account(std::string_view name) const {
    auto all = doc_.find(kAccounts);
    if (all == doc_.end() || !all->is_object()) return std::nullopt;
    auto entry = all->find(std::string(name));
    // Returns nothing both for an absent name and for a malformed entry.
    if (entry == all->end() || AccountEntryProblem(*entry)) return std::nullopt;
    return AccountFromEntry(std::string(name), *entry);
}

void AnnounceFile::SetAccount(const SocialAccount& account) {
    nlohmann::json& all = doc_[kAccounts];
    // A missing or non-object "accounts" becomes an empty object first, discarding what it held.
    if (!all.is_object()) all = nlohmann::json::object();
    WriteAccountEntry(account, all[account.name]);
}

bool AnnounceFile::RemoveAccount(std::string_view name) {
    auto all = doc_.find(kAccounts);
    if (all == doc_.end() || !all->is_object()) return false;
    const bool removed = all->erase(std::string(name)) > 0;
    // Removing the last account drops the "accounts" key itself, so no empty object is written
    // back. The result is true only when the name was there.
    if (all->empty()) doc_.erase(kAccounts);
    return removed;
}

}  // namespace corvalle
