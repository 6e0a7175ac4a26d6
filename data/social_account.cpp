#include "social_account.h"

#include "http_client.h"

#include <algorithm>

namespace corvalle {

namespace {

using json = nlohmann::json;
constexpr const char* kKind = "kind";
constexpr const char* kInstance = "instance";
constexpr const char* kHandle = "handle";
constexpr const char* kPds = "pds";

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

std::string StringAt(const json& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string_view AccountKindName(AccountKind kind) { return kind == AccountKind::Mastodon ? "mastodon" : "bluesky"; }

std::optional<AccountKind> AccountKindFrom(std::string_view name) {
    if (name == "mastodon") return AccountKind::Mastodon;
    if (name == "bluesky") return AccountKind::Bluesky;
    return std::nullopt;
}

std::optional<std::string> AccountNameProblem(std::string_view name) {
    if (name.empty() || name.size() > 64 || !std::all_of(name.begin(), name.end(), IsNameChar) || name.front() == '.' ||
        name.front() == '-')
        return "an account name is 1 to 64 letters, digits, '.', '_' or '-', not beginning with '.' or '-'";
    return std::nullopt;
}

std::optional<std::string> ServerUrlProblem(std::string_view url) {
    const UrlParts parts = ParseUrl(url);
    const bool plain = std::none_of(url.begin(), url.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '?' || c == '#' || c == '@';
    });
    if (!parts.parsed || parts.host.empty() || (parts.scheme != "http" && parts.scheme != "https") || !plain)
        return "not an http:// or https:// URL with a host (and no user name, query or fragment): " + std::string(url);
    return std::nullopt;
}

std::string TrimmedServerUrl(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return std::string(url);
}

std::optional<std::string> HandleProblem(std::string_view handle) {
    if (!handle.empty() && handle.front() == '@') handle.remove_prefix(1);
    const bool plain = std::all_of(handle.begin(), handle.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && c != 0x7F && c != '/';
    });
    if (handle.empty() || handle.size() > 253 || !plain)
        return "a handle (such as alice.bsky.social) of at most 253 characters, without blanks";
    return std::nullopt;
}

std::optional<std::string> AccountEntryProblem(const json& entry) {
    if (!entry.is_object()) return "is not an object";
    for (const char* key : {kKind, kInstance, kHandle, kPds})
        if (entry.contains(key) && !entry[key].is_string()) return std::string(key) + " must be a string";
    if (!AccountKindFrom(StringAt(entry, kKind))) return std::string(kKind) + " must be \"mastodon\" or \"bluesky\"";
    return std::nullopt;
}

SocialAccount AccountFromEntry(std::string name, const json& entry) {
    SocialAccount account;
    account.name = std::move(name);
    account.kind = AccountKindFrom(StringAt(entry, kKind)).value_or(AccountKind::Mastodon);
    account.instance = StringAt(entry, kInstance);
    account.handle = StringAt(entry, kHandle);
    account.pds = StringAt(entry, kPds);
    if (account.kind == AccountKind::Bluesky && account.pds.empty()) account.pds = std::string(kDefaultPds);
    return account;
}

void WriteAccountEntry(const SocialAccount& account, json& entry) {
    if (!entry.is_object()) entry = json::object();
    entry[kKind] = std::string(AccountKindName(account.kind));
    auto setOrErase = [&](const char* key, const std::string& value) {
        if (value.empty()) entry.erase(key);
        else entry[key] = value;
    };
    const bool mastodon = account.kind == AccountKind::Mastodon;
    setOrErase(kInstance, mastodon ? account.instance : std::string());
    setOrErase(kHandle, mastodon ? std::string() : account.handle);
    setOrErase(kPds, mastodon ? std::string() : account.pds);
}

}  // namespace corvalle
