/*
 * Keeps the announce document as a JSON tree and reads and writes its "settings" and "blogs"
 * parts. Read loads a file under a size limit, and ReadText accepts the text only after a NUL
 * check, a nesting check, a parse and DocumentProblem's check of its shape; a missing or blank
 * file reads as an empty document. Getters fall back to defaults or empty values for anything
 * absent or of the wrong type. Setters erase keys whose value is empty, so the document holds only
 * what is set. ChangeAnnounceFile is the write path: under a lock it rereads the file, applies the
 * change, checks the size and writes atomically, and after a failed check or write it reloads
 * `announce` from disk.
 */
#include "announce_file.h"

#include "atomic_file.h"
#include "file_lock.h"
#include "private_url.h"
#include "regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

namespace corvalle {

namespace {

using json = nlohmann::json;

// Deeper documents are refused: saving them would recurse that deep.
constexpr int kMaxDepth = 256;

constexpr const char* kSettings = "settings";
constexpr const char* kBlogs = "blogs";
constexpr const char* kFeed = "feed";
constexpr const char* kFeedSource = "feed_source";
constexpr const char* kHubs = "hubs";
constexpr const char* kSelf = "self";
constexpr const char* kIndexNowKey = "indexnow_key";
constexpr const char* kIndexNowKeyLocation = "indexnow_key_location";
constexpr const char* kPostTo = "post_to";
constexpr const char* kPostTemplate = "post_template";
constexpr const char* kState = "state";
constexpr const char* kAccounts = "accounts";

// Matches case-sensitively against FeedSourceName. "set" gives Set, while "Set", "" or "unknown"
// give nothing, because Unknown is not among the names tried.
std::optional<FeedSource> FeedSourceFrom(const std::string& name) {
    for (FeedSource s : {FeedSource::Found, FeedSource::Set, FeedSource::None})
        if (name == FeedSourceName(s)) return s;
    return std::nullopt;
}

// How deep arrays and objects nest in a JSON text, read in one pass: strings are skipped
// with their escapes, so brackets inside them do not count. Checked before parsing so
// the parse itself needs no callback (nlohmann's callback parse rescans the parent
// object at every object's end, which is quadratic in a large "blogs" object).
int Nesting(std::string_view text) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash skips the next byte, so in "a\"[" the escaped quote keeps the string
            // open and the bracket is not counted.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            // Stray closers may drive depth below zero. Only the deepest point matters here, and
            // the parser rejects such text afterwards.
            --depth;
        }
    }
    return deepest;
}

// Tests for the four JSON whitespace bytes. An empty text is blank too, so it reads as an empty
// document.
bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// Why one blog's entry is not what the file should hold; nothing when it is.
std::optional<std::string> EntryProblem(const json& entry) {
    // Only keys that are present are checked, and keys not named here pass untouched.
    if (!entry.is_object()) return "is not an object";
    for (const char* key : {kFeed, kSelf, kIndexNowKey, kIndexNowKeyLocation, kPostTemplate})
        if (entry.contains(key) && !entry[key].is_string()) return std::string(key) + " must be a string";
    // An empty or unknown feed_source is refused, because FeedSourceFrom finds no name for it.
    if (entry.contains(kFeedSource) && (!entry[kFeedSource].is_string() || !FeedSourceFrom(entry[kFeedSource])))
        return std::string(kFeedSource) + " must be \"found\", \"set\" or \"none\"";
    if (entry.contains(kHubs)) {
        const json& hubs = entry[kHubs];
        // An empty list passes, because all_of holds when there are no elements.
        if (!hubs.is_array() || !std::all_of(hubs.begin(), hubs.end(), [](const json& h) { return h.is_string(); }))
            return std::string(kHubs) + " must be a list of URLs";
    }
    if (entry.contains(kPostTo)) {
        const json& to = entry[kPostTo];
        if (!to.is_array() || !std::all_of(to.begin(), to.end(), [](const json& a) { return a.is_string(); }))
            return std::string(kPostTo) + " must be a list of account names";
    }
    if (entry.contains(kState) && !entry[kState].is_object()) return std::string(kState) + " must be an object";
    return std::nullopt;
}

std::optional<std::string> DocumentProblem(const json& doc) {
    // The first problem found wins, checked in the order settings, blogs, accounts. A bad "feed"
    // in blog a.jp reads blogs["a.jp"]: feed must be a string; the name is dumped as JSON so
    // quotes in it are escaped.
    if (!doc.is_object()) return "is not a JSON object";
    if (doc.contains(kSettings)) {
        const json& settings = doc[kSettings];
        if (!settings.is_object()) return std::string(kSettings) + " is not an object";
        // Only the keys in kSettingKeys are checked; any other key under settings passes.
        for (std::string_view key : kSettingKeys)
            if (settings.contains(key))
                if (auto problem = SettingProblem(key, settings[std::string(key)])) return "settings: " + *problem;
    }
    if (doc.contains(kBlogs)) {
        const json& blogs = doc[kBlogs];
        if (!blogs.is_object()) return std::string(kBlogs) + " is not an object";
        for (const auto& [site, entry] : blogs.items())
            if (auto problem = EntryProblem(entry)) return "blogs[" + json(site).dump() + "]: " + *problem;
    }
    if (doc.contains(kAccounts)) {
        const json& accounts = doc[kAccounts];
        if (!accounts.is_object()) return std::string(kAccounts) + " is not an object";
        for (const auto& [name, entry] : accounts.items())
            if (auto problem = AccountEntryProblem(entry)) return "accounts[" + json(name).dump() + "]: " + *problem;
    }
    return std::nullopt;
}

// A missing key and a non-string value both read as the empty string.
std::string StringAt(const json& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Works as the counterpart of StringAt: an empty value is stored as no key at all, so writing back
// what was read never adds "" keys.
void SetOrErase(json& entry, const char* key, const std::string& value) {
    if (value.empty()) entry.erase(key);
    else entry[key] = value;
}

}  // namespace

std::string_view FeedSourceName(FeedSource source) {
    switch (source) {
        case FeedSource::Found: return "found";
        case FeedSource::Set: return "set";
        case FeedSource::None: return "none";
        // Unknown gives the empty name, which SetOrErase in SetBlog turns into removing
        // feed_source.
        case FeedSource::Unknown: break;
    }
    return "";
}

// A missing file is an empty document, not an error; any other open failure is Unreadable.
tl::expected<AnnounceFile, AnnounceProblem> AnnounceFile::Read(const std::filesystem::path& file) {
    auto unreadable = [&](const std::string& why, FileFailure failure) {
        return tl::unexpected(
            AnnounceProblem{AnnounceFileError::Unreadable, file.string() + ": " + why, std::move(failure)});
    };
    RegularFile opened = OpenRegularFile(file, O_RDONLY);
    if (!opened) {
        if (opened.missing()) return AnnounceFile{};
        return tl::unexpected(AnnounceProblem{AnnounceFileError::Unreadable, opened.message, opened.failure});
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(opened.fd.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unreadable(std::strerror(errno), SystemFailure(FileStep::Read, file.string(), errno));
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // The size is checked after each append, so at most one buffer beyond
        // kMaxAnnounceFileBytes is held before the file is refused whole rather than cut short.
        if (text.size() > kMaxAnnounceFileBytes)
            return unreadable("larger than 64 MiB; not read",
                              TooLargeFailure(FileStep::Read, file.string(), kMaxAnnounceFileBytes));
    }
    return ReadText(text, file.string());
}

// The checks run from cheapest to costliest, and every failure is reported as Broken with the text
// left unread.
tl::expected<AnnounceFile, AnnounceProblem> AnnounceFile::ReadText(std::string_view text, const std::string& name) {
    if (IsBlank(text)) return AnnounceFile{};
    // `where` says where the text stops being JSON; `key`, which key of the document is wrong.
    auto notJson = [&](const std::string& where) {
        return tl::unexpected(AnnounceProblem{AnnounceFileError::Broken,
                                              name + ": not valid JSON (" + where + "); it is left as it is",
                                              NotValidFailure(name, FileFormat::Json, where)});
    };
    // JSON has no place for a raw NUL byte, in a string or after the document; a text
    // holding one is refused whole rather than read up to it.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        return notJson("a NUL byte at byte " + std::to_string(nul + 1));
    // This check runs before parsing, so nesting deeper than kMaxDepth never becomes a tree that
    // Text would recurse through.
    if (Nesting(text) > kMaxDepth) {
        const std::string why = "nested more than " + std::to_string(kMaxDepth) + " deep";
        return tl::unexpected(AnnounceProblem{AnnounceFileError::Broken, name + ": " + why + "; it is left as it is",
                                              NotValidFailure(name, FileFormat::Json, why)});
    }
    json doc;
    try {
        doc = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        // A position past the text means the parser ran out of input, as with an unclosed brace,
        // so the message reports the early end instead of a byte that does not exist.
        if (e.byte > text.size()) return notJson("it ends too soon");
        return notJson("at byte " + std::to_string(e.byte));
    } catch (const json::exception&) {
        return notJson("a number too large to read");  // the one other parse failure
    }
    // A parse that succeeds can still have the wrong shape, such as "blogs": [], which is refused
    // here along with its path.
    if (auto problem = DocumentProblem(doc))
        return tl::unexpected(AnnounceProblem{AnnounceFileError::Broken, name + ": " + *problem + "; it is left as it is",
                                              NotValidFailure(name, FileFormat::Document, *problem)});
    AnnounceFile read;
    read.doc_ = std::move(doc);
    return read;
}

std::string AnnounceFile::Text() const {
    return doc_.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

AnnounceSettings AnnounceFile::Settings() const {
    AnnounceSettings settings;
    // Each field goes through Setting, so a missing or invalid stored value gives that key's
    // default.
    settings.indexNowEndpoint = Setting(kIndexNowEndpointKey).get<std::string>();
    settings.extendedPing = Setting(kExtendedPingKey).get<bool>();
    settings.minIntervalMinutes = Setting(kMinIntervalKey).get<int>();
    settings.windowNewsOnly = Setting(kWindowNewsOnlyKey).get<bool>();
    return settings;
}

json AnnounceFile::Setting(std::string_view key) const {
    auto settings = doc_.find(kSettings);
    if (settings != doc_.end() && settings->is_object()) {
        auto value = settings->find(std::string(key));
        // A stored value that SettingProblem objects to is passed over silently, the same as a
        // missing one.
        if (value != settings->end() && !SettingProblem(key, *value)) return *value;
    }
    return DefaultSetting(key);
}

void AnnounceFile::SetSetting(std::string_view key, const json& value) {
    // An invalid value is dropped without any report, and the stored value stays in place.
    if (SettingProblem(key, value)) return;
    json& settings = doc_[kSettings];
    // A "settings" value that is not an object is replaced, losing whatever it held.
    if (!settings.is_object()) settings = json::object();
    settings[std::string(key)] = value;
}

json* AnnounceFile::Blogs(bool create) {
    auto it = doc_.find(kBlogs);
    // With `create`, a "blogs" value that exists but is not an object is overwritten with an empty
    // object.
    if (it != doc_.end() && it->is_object()) return &*it;
    if (!create) return nullptr;
    doc_[kBlogs] = json::object();
    return &doc_[kBlogs];
}

const json* AnnounceFile::Entry(std::string_view site) const {
    auto blogs = doc_.find(kBlogs);
    // An empty site, or an entry that is not an object, counts as no blog.
    if (site.empty() || blogs == doc_.end() || !blogs->is_object()) return nullptr;
    auto entry = blogs->find(std::string(site));
    return entry != blogs->end() && entry->is_object() ? &*entry : nullptr;
}

std::vector<std::string> AnnounceFile::Sites() const {
    std::vector<std::string> sites;
    auto blogs = doc_.find(kBlogs);
    // Lists every key, including any whose entry is not an object, which HasBlog and Blog treat as
    // absent.
    if (blogs != doc_.end() && blogs->is_object())
        for (const auto& [site, entry] : blogs->items()) sites.push_back(site);
    return sites;
}

bool AnnounceFile::HasBlog(std::string_view site) const { return Entry(site) != nullptr; }

AnnounceBlog AnnounceFile::Blog(std::string_view site) const {
    AnnounceBlog blog;
    const json* entry = Entry(site);
    if (!entry) return blog;
    blog.feed = StringAt(*entry, kFeed);
    // A missing or unrecognised feed_source reads as Unknown.
    blog.feedSource = FeedSourceFrom(StringAt(*entry, kFeedSource)).value_or(FeedSource::Unknown);
    if (auto hubs = entry->find(kHubs); hubs != entry->end() && hubs->is_array())
        for (const json& hub : *hubs)
            if (hub.is_string()) blog.hubs.push_back(hub.get<std::string>());
    blog.self = StringAt(*entry, kSelf);
    blog.indexNowKey = StringAt(*entry, kIndexNowKey);
    blog.indexNowKeyLocation = StringAt(*entry, kIndexNowKeyLocation);
    if (auto to = entry->find(kPostTo); to != entry->end() && to->is_array())
        for (const json& name : *to)
            if (name.is_string()) blog.postTo.push_back(name.get<std::string>());
    blog.postTemplate = StringAt(*entry, kPostTemplate);
    if (auto state = entry->find(kState); state != entry->end() && state->is_object()) blog.state = *state;
    return blog;
}

AnnounceBlog AnnounceFile::TakeBlog(std::string_view site) {
    // The state is moved out of the document before Blog runs, so Blog does not copy it and the
    // returned blog holds the only copy. The caller must hand it back through SetBlog, or a later
    // save drops it.
    json state;
    if (json* blogs = Blogs(false); blogs && !site.empty())
        if (auto entry = blogs->find(std::string(site)); entry != blogs->end() && entry->is_object())
            if (auto found = entry->find(kState); found != entry->end() && found->is_object()) {
                state = std::move(*found);
                entry->erase(found);
            }
    AnnounceBlog blog = Blog(site);
    if (state.is_object()) blog.state = std::move(state);
    return blog;
}

void AnnounceFile::SetBlog(std::string_view site, const AnnounceBlog& blog) {
    // An empty site is ignored.
    if (site.empty()) return;
    json& blogs = *Blogs(true);
    // The existing entry is updated in place, so keys that AnnounceBlog does not carry survive.
    json& entry = blogs[std::string(site)];
    if (!entry.is_object()) entry = json::object();
    // For example, a blog with only feed "f", feedSource Unknown and empty lists ends up as
    // {"feed": "f"}.
    SetOrErase(entry, kFeed, blog.feed);
    SetOrErase(entry, kFeedSource, std::string(FeedSourceName(blog.feedSource)));
    if (blog.hubs.empty()) entry.erase(kHubs);
    else entry[kHubs] = blog.hubs;
    SetOrErase(entry, kSelf, blog.self);
    SetOrErase(entry, kIndexNowKey, blog.indexNowKey);
    SetOrErase(entry, kIndexNowKeyLocation, blog.indexNowKeyLocation);
    if (blog.postTo.empty()) entry.erase(kPostTo);
    else entry[kPostTo] = blog.postTo;
    SetOrErase(entry, kPostTemplate, blog.postTemplate);
    // An empty or non-object state is removed rather than written as {}.
    if (blog.state.is_object() && !blog.state.empty()) entry[kState] = blog.state;
    else entry.erase(kState);
    // An entry left with no keys is dropped, so empty entries never reach the file.
    if (entry.empty()) blogs.erase(std::string(site));
}

void AnnounceFile::RemoveBlog(std::string_view site) {
    // Does nothing when there is no blogs object or no such site.
    if (json* blogs = Blogs(false)) blogs->erase(std::string(site));
}

void AnnounceFile::CopyBlog(std::string_view from, std::string_view to) {
    const json* source = Entry(from);
    // Copying a blog onto itself, from an absent blog or to an empty name does nothing.
    if (!source || to.empty() || from == to) return;
    const json copy = *source;  // the blogs object may move as `to` is added
    json& target = (*Blogs(true))[std::string(to)];
    if (!target.is_object()) target = json::object();
    // Only keys the target lacks are filled. A target with feed A, given a source with feed B and
    // hubs, keeps A and gains the hubs; state is copied the same way.
    for (const auto& [key, value] : copy.items())
        if (!target.contains(key)) target[key] = value;
}

namespace {

// True when a key under `value` is a target whose URL has a private part (a ranking
// site's id, a password, a token). A blog's state keys its records by target, each a URL
// or its kind and a URL ("websub URL"), whole, as "ping.txt" holds it; an account is a
// name. `looked` holds the targets already looked at: a run names the same few everywhere.
bool KeysAPrivateTarget(const json& value, std::unordered_set<std::string>& looked) {
    if (value.is_array())
        return std::any_of(value.begin(), value.end(), [&](const json& v) { return KeysAPrivateTarget(v, looked); });
    if (!value.is_object()) return false;
    for (const auto& [key, child] : value.items()) {
        std::string_view url = key;
        if (const std::size_t space = url.find(' '); space != std::string_view::npos) url.remove_prefix(space + 1);
        // Only keys holding "://" count. emplace fails for a URL already looked at, so
        // HasPrivatePart sees each distinct URL once.
        if (url.find("://") != std::string_view::npos && looked.emplace(url).second && HasPrivatePart(url)) return true;
        // Values are searched at every depth, because a target key may sit below other keys.
        if (KeysAPrivateTarget(child, looked)) return true;
    }
    return false;
}

bool NamesAPrivateTarget(const json& doc) {
    // Only blog states are searched; settings and accounts are not.
    const auto blogs = doc.find(kBlogs);
    if (blogs == doc.end() || !blogs->is_object()) return false;
    std::unordered_set<std::string> looked;
    for (const json& entry : *blogs)
        if (const auto state = entry.is_object() ? entry.find(kState) : entry.end();
            entry.is_object() && state != entry.end() && KeysAPrivateTarget(*state, looked))
            return true;
    return false;
}

}  // namespace

tl::expected<void, AnnounceProblem> ChangeAnnounceFile(const std::filesystem::path& file, AnnounceFile& announce,
                                                       const std::function<bool(AnnounceFile&)>& change) {
    // The lock is held across the read, the change and the write, so a change made elsewhere in
    // between cannot be overwritten.
    FileLock lock = LockReplacedFile(file);
    if (!lock) return tl::unexpected(AnnounceProblem{AnnounceFileError::Unwritable, lock.error, lock.failure});
    // The file is read again under the lock rather than trusting `announce`, so the change applies
    // to what is on disk now.
    auto read = AnnounceFile::Read(file);
    // On a read error `announce` is left empty and nothing is written.
    announce = read ? std::move(*read) : AnnounceFile{};
    if (!read) return tl::unexpected(std::move(read.error()));
    // A change that returns false writes nothing and counts as success.
    if (!change(announce)) return {};
    const std::string text = announce.Text();
    // Uses the same limit that Read enforces, so a file saved here can always be read back.
    if (text.size() > kMaxAnnounceFileBytes) {
        std::string largest;
        std::size_t largestBytes = 0;
        // Finds the largest blog entry to name in the message, measured as its compact dump rather
        // than the indented text. On a tie, the first entry found stays.
        for (const std::string& site : announce.Sites()) {
            const std::size_t bytes = announce.document()[kBlogs][site].dump().size();
            if (bytes > largestBytes) {
                largest = site;
                largestBytes = bytes;
            }
        }
        std::string why = file.string() + ": not saved: it would be larger than 64 MiB, which could not be read again";
        if (!largest.empty())
            why += "; the largest entry is the blog " + largest + " (" + std::to_string(largestBytes / 1024) + " KiB)";
        // The change is dropped by rereading the file, so `announce` matches the disk again, or is
        // empty if the reread fails.
        announce = AnnounceFile::Read(file).value_or(AnnounceFile{});
        FileFailure failure = TooLargeFailure(FileStep::Write, file.string(), kMaxAnnounceFileBytes);
        failure.detail = largest;
        failure.partBytes = largestBytes;
        return tl::unexpected(
            AnnounceProblem{AnnounceFileError::TooLarge, why + "; the file is left as it was", std::move(failure)});
    }
    // Kept from other users' eyes when it names a private server, as "ping.txt" is.
    const std::optional<mode_t> mode = NamesAPrivateTarget(announce.document()) ? std::optional<mode_t>(0600) : std::nullopt;
    // On a failed write, `announce` is reloaded the same way before the error is returned.
    if (auto written = WriteFileAtomically(file, text, mode); !written) {
        announce = AnnounceFile::Read(file).value_or(AnnounceFile{});
        return tl::unexpected(
            AnnounceProblem{AnnounceFileError::Unwritable, FileFailureText(written.error()), written.error()});
    }
    return {};
}

}  // namespace corvalle
