// "announce.json": what Corvalle knows of each blog beyond the blog file (its feed, hubs,
// self URL, IndexNow key, and the state of its announcements) and the folder's
// announcement settings. One UTF-8 JSON document:
//
//   {"settings": {"indexnow.endpoint": URL, "ping.extended": true, "ping.min-interval": 15},
//    "blogs": {SITE_URL: {"feed": URL, "feed_source": "found"|"set"|"none", "hubs": [URL],
//                         "self": URL, "indexnow_key": KEY, "indexnow_key_location": URL,
//                         "post_to": [ACCOUNT], "post_template": TEXT, "state": {...}}},
//    "accounts": {NAME: {...}}}   (see social_account.h)
//
// Blogs are keyed by their site URL in UTF-8; a blog with an empty site URL has no entry.
// A key that is missing means "not known" (a setting's default). Keys Corvalle does not
// know are kept as they are, anywhere in the document; the whole document is held and
// edited in place. A missing or empty file holds nothing but defaults; a file that is not
// such a document is reported and never written over.
#pragma once

#include "file_failure.h"

#include "announce_settings.h"
#include "social_account.h"

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalle {

inline constexpr const char* kAnnounceFileName = "announce.json";
inline constexpr std::uintmax_t kMaxAnnounceFileBytes = 64u * 1024 * 1024;

enum class FeedSource {
    Unknown,  // no feed is known: never found, or finding it failed
    Found,    // found in the site page
    Set,      // set by the user
    None,     // the user says the blog has no feed
};
std::string_view FeedSourceName(FeedSource source);  // "found", "set", "none"; "" for Unknown

// One blog's entry, typed; empty strings and lists for what is not known.
struct AnnounceBlog {
    std::string feed;
    FeedSource feedSource = FeedSource::Unknown;
    std::vector<std::string> hubs;
    std::string self;
    std::string indexNowKey;
    std::string indexNowKeyLocation;
    std::vector<std::string> postTo;  // the accounts (by name) each new item is posted to
    std::string postTemplate;         // the posts' template; empty: the default
    // The announcements' own record, kept as it is: always a JSON object.
    nlohmann::json state = nlohmann::json::object();
    bool operator==(const AnnounceBlog&) const = default;
};

enum class AnnounceFileError {
    Unreadable,  // could not be read: no permission, a read error, too large, not a file
    Broken,      // read, but not an announce.json document (not JSON, wrong types)
    Unwritable,  // could not be locked or saved
    TooLarge,    // the change would make it larger than kMaxAnnounceFileBytes: not saved
};

struct AnnounceProblem {
    AnnounceFileError code;
    std::string message;  // names the file and what is wrong, in English
    FileFailure failure;  // the same, typed, for a window to word in its own language
};

class AnnounceFile {
public:
    // Reads `file`; a missing one gives defaults.
    [[nodiscard]] static tl::expected<AnnounceFile, AnnounceProblem> Read(const std::filesystem::path& file);
    // The same for a document's text; `name` names it in messages.
    [[nodiscard]] static tl::expected<AnnounceFile, AnnounceProblem> ReadText(std::string_view text,
                                                                            const std::string& name);
    // The document as it is saved: indented by two spaces, UTF-8, ending in a line feed.
    std::string Text() const;

    AnnounceSettings Settings() const;
    // The value of a known setting, its default when the file has none.
    nlohmann::json Setting(std::string_view key) const;
    // Sets a known setting to a value SettingProblem accepts.
    void SetSetting(std::string_view key, const nlohmann::json& value);

    std::vector<std::string> Sites() const;  // of every entry, sorted
    bool HasBlog(std::string_view site) const;
    AnnounceBlog Blog(std::string_view site) const;  // an empty one when there is no entry
    // The same, the entry's state moved out of the document rather than copied: for a
    // reader that is done with the document (a run over thousands of blogs).
    AnnounceBlog TakeBlog(std::string_view site);
    // Writes the known keys of `site`'s entry, keeping any others; an entry left with no
    // key at all is removed. Nothing is stored for an empty site URL.
    void SetBlog(std::string_view site, const AnnounceBlog& blog);
    void RemoveBlog(std::string_view site);
    // Gives `to` the entry of `from` (for a blog whose site URL changes; `from` keeps
    // its entry until the caller removes it). When `to` already has an entry, that one
    // is kept and only the keys it lacks are taken from `from`'s: the blogs already at
    // that site keep their feed, keys and state.
    void CopyBlog(std::string_view from, std::string_view to);

    // The accounts blogs may post to, sorted by name (defined in announce_accounts.cpp).
    std::vector<SocialAccount> Accounts() const;
    std::optional<SocialAccount> Account(std::string_view name) const;
    // Writes the account's known keys, keeping any others of its entry.
    void SetAccount(const SocialAccount& account);
    bool RemoveAccount(std::string_view name);  // false when there was none

    const nlohmann::json& document() const { return doc_; }

private:
    nlohmann::json* Blogs(bool create);
    const nlohmann::json* Entry(std::string_view site) const;
    nlohmann::json doc_ = nlohmann::json::object();
};

// Changes "announce.json" so that programs writing it at once lose nothing: locks it,
// reads it into `announce`, lets `change` edit it and, when `change` returns true,
// writes it through a temporary file that is synced and renamed over it (see
// WriteFileAtomically). A file that could not be read is never written, nor is one
// that would be larger than kMaxAnnounceFileBytes (no run could read it again): the
// problem then names the largest blog entry. The file keeps its mode, unless a blog's
// state names a target whose URL has a private part (a ranking site's id): it is then
// made 0600, as "ping.txt" is. Afterwards `announce` holds what is on disk (nothing,
// when it could not be read).
tl::expected<void, AnnounceProblem> ChangeAnnounceFile(const std::filesystem::path& file, AnnounceFile& announce,
                                                       const std::function<bool(AnnounceFile&)>& change);

}  // namespace corvalle
