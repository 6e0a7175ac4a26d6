// An account on a people's network that blogs may post to: its name (the user's own,
// used on the command line and to find its secret), its network and where it lives. Kept
// in "announce.json" under "accounts":
//
//   {"accounts": {NAME: {"kind": "mastodon", "instance": URL}
//                 NAME: {"kind": "bluesky", "handle": H, "pds": URL}}}
//
// The token or app password is never kept there: see the credential store.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

enum class AccountKind { Mastodon, Bluesky };
std::string_view AccountKindName(AccountKind kind);  // "mastodon", "bluesky"
std::optional<AccountKind> AccountKindFrom(std::string_view name);

inline constexpr std::string_view kDefaultPds = "https://bsky.social";

struct SocialAccount {
    std::string name;
    AccountKind kind = AccountKind::Mastodon;
    std::string instance;  // Mastodon: the server's URL, without a final '/'
    std::string handle;    // Bluesky: the handle, without '@'
    std::string pds;       // Bluesky: the personal data server's URL, without a final '/'
    bool operator==(const SocialAccount&) const = default;
};

// Why `name` cannot name an account: 1 to 64 letters, digits, '.', '_' or '-', not
// beginning with '.' or '-' (it names a systemd credential file too).
std::optional<std::string> AccountNameProblem(std::string_view name);
// Why `url` cannot be an instance's or a PDS's address: an absolute http(s) URL with a
// host, no user name or password, no query or fragment.
std::optional<std::string> ServerUrlProblem(std::string_view url);
// `url` without its final '/'s.
std::string TrimmedServerUrl(std::string_view url);
// Why `handle` cannot be a Bluesky handle (a leading '@' is allowed and dropped).
std::optional<std::string> HandleProblem(std::string_view handle);

// Why an "accounts" entry cannot be read; nothing when it can.
std::optional<std::string> AccountEntryProblem(const nlohmann::json& entry);
SocialAccount AccountFromEntry(std::string name, const nlohmann::json& entry);
// The entry's known keys set from `account`; keys Corvalle does not know are kept.
void WriteAccountEntry(const SocialAccount& account, nlohmann::json& entry);

}  // namespace corvalle
