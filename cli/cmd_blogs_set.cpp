/*
 * Implements 'blogs set'. Check validates every option before any file is read. RunBlogsSet then
 * resolves the blog and does all network work and key creation before writing anything. The writes
 * follow in a fixed order: the announce.json entry through WriteSettingsChange, then the title and
 * URL in the blog file under its lock, then removing the old site's entry if no blog still uses
 * it. Posting settings are written last, by SetPosting. Warnings about the IndexNow key and the
 * output lines come only once the earlier steps have succeeded.
 */
#include "blog_commands.h"
#include "commands.h"

#include "blog_file.h"
#include "blog_settings.h"
#include "codepage.h"
#include "indexnow_key.h"
#include "key_coverage.h"
#include "post_accounts.h"
#include "post_change.h"
#include "post_text.h"
#include "url_resolve.h"

#include <ctime>
#include <iostream>

namespace corvalle::cli {

namespace {

// What `blogs set` was asked to do, its values checked for their form.
struct Request {
    std::optional<std::string> title, url;        // UTF-8
    // The Shift_JIS forms returned by CheckBlogField. Each is set only when its UTF-8 option is
    // given, and it is what goes into the blog file.
    std::optional<std::string> titleCp932, urlCp932;
    std::optional<std::string> feed;              // a URL, "auto" or "none"
    std::optional<std::string> key;               // a key, "new" or "none"
    std::optional<std::string> keyLocation;       // a URL or "none"
    std::optional<std::string> postTo;            // account names, comma-separated, or "none"
    std::optional<std::string> postTemplate;      // empty: the default
    // Options stored in the blog's announce.json settings through WriteSettingsChange; posting
    // options go through postChange and SetPosting instead.
    bool announceChange() const { return feed || key || keyLocation; }
    bool postChange() const { return postTo || postTemplate; }
};

// Checks the options; returns the exit status when one is refused.
std::optional<int> Check(const Context& cx, const ParsedArgs& parsed, Request& r) {
    r.title = parsed.Value("title");
    r.url = parsed.Value("url");
    r.feed = parsed.Value("feed");
    r.key = parsed.Value("indexnow-key");
    r.keyLocation = parsed.Value("indexnow-key-location");
    r.postTo = parsed.Value("post-to");
    r.postTemplate = parsed.Value("post-template");
    // At least one option must be given; otherwise the help is printed and the exit status is 2.
    if (!r.title && !r.url && !r.announceChange() && !r.postChange()) {
        std::cerr << kBlogsHelp;
        return cx.Fail(2, "blogs set: say what to change");
    }
    if (r.url) {
        if (HasControlCharacter(*r.url)) return cx.Fail(1, "blogs set: the site URL holds a control character");
        auto check = CheckBlogField(*r.url, BlogField::Url);
        if (!check) return cx.Fail(1, "blogs set: " + RefusalText(check.error()));
        // An empty URL passes and clears the blog's site URL.
        if (!r.url->empty() && !IsAbsoluteHttpUrl(*r.url))
            return cx.Fail(2, "blogs set: the site URL must be an absolute http or https URL: '" + *r.url + "'");
        r.urlCp932 = *check;
    }
    if (r.title) {
        if (HasControlCharacter(*r.title)) return cx.Fail(1, "blogs set: the title holds a control character");
        auto check = CheckBlogField(*r.title, BlogField::Title);
        if (!check) return cx.Fail(1, "blogs set: " + RefusalText(check.error()));
        r.titleCp932 = *check;
    }
    // The words 'auto' and 'none' are recognised before the URL test, so they are never taken as
    // URLs.
    if (r.feed && *r.feed != "auto" && *r.feed != "none" && !IsAbsoluteHttpUrl(*r.feed))
        return cx.Fail(2, "blogs set: --feed takes an absolute http or https URL, 'auto' or 'none'");
    if (r.key && *r.key != "new" && *r.key != "none" && !IsIndexNowKey(*r.key))
        return cx.Fail(2, "blogs set: an IndexNow key is 8 to 128 characters of A-Z, a-z, 0-9 and '-'");
    if (r.keyLocation && *r.keyLocation != "none" && !IsAbsoluteHttpUrl(*r.keyLocation))
        return cx.Fail(2, "blogs set: --indexnow-key-location takes an absolute http or https URL or 'none'");
    if (r.postTemplate) {
        if (HasControlCharacter(*r.postTemplate)) return cx.Fail(2, "blogs set: the post template holds a control character");
        // The template may only name {title}, {link}, {blog} and {summary}; the first other
        // placeholder found is named in the error.
        if (auto unknown = UnknownPlaceholder(*r.postTemplate))
            return cx.Fail(2, "blogs set: the post template names " + *unknown +
                                  "; it knows {title}, {link}, {blog} and {summary}");
    }
    return std::nullopt;
}

// The change of the blog's announce.json entry that the request asks for.
SettingsChange Change(const Request& r, std::optional<FeedFinding> finding, std::optional<FeedFetch> setFeed,
                      const std::string& newKey) {
    // Discovery (--feed auto) comes first, then 'none', then a given URL together with its read.
    // Without --feed the feed part is left as SettingsChange sets it by default.
    SettingsChange change;
    if (finding) {
        change.feed.kind = FeedChange::Kind::Found;
        change.feed.finding = std::move(*finding);
    } else if (r.feed == "none") {
        change.feed.kind = FeedChange::Kind::None;
    } else if (r.feed) {
        change.feed.kind = FeedChange::Kind::Set;
        change.feed.url = *r.feed;
        change.feed.read = std::move(setFeed);
    }
    // 'none' becomes an empty key, 'new' the key made earlier, and anything else is stored as
    // given. Without --indexnow-key, change.key stays unset.
    if (r.key) change.key = *r.key == "none" ? std::string() : *r.key == "new" ? newKey : *r.key;
    if (r.keyLocation) change.keyLocation = *r.keyLocation == "none" ? std::string() : *r.keyLocation;
    return change;
}

// The accounts `list` names, each found in `announce`; the message names one that is not.
tl::expected<std::vector<SocialAccount>, std::string> NamedAccounts(const AnnounceFile& announce, const std::string& list) {
    std::vector<SocialAccount> accounts;
    // Stops at the first unknown name. The message lists every configured account, for example
    // "(there are: a, b)", or says none is set up.
    for (const std::string& name : AccountNames(list)) {
        auto account = announce.Account(name);
        if (!account) {
            std::string known;
            for (const SocialAccount& a : announce.Accounts()) known += (known.empty() ? "" : ", ") + a.name;
            return tl::unexpected("there is no account named '" + name + "'; add it with 'corvalle-cli accounts add'" +
                                  (known.empty() ? std::string(" (none is set up yet)") : " (there are: " + known + ")"));
        }
        accounts.push_back(std::move(*account));
    }
    return accounts;
}

// Whether `accounts` holds one that the entry does not post to yet.
bool AttachesNew(const AnnounceBlog& entry, const std::vector<SocialAccount>& accounts) {
    // True when any requested account is missing from postTo. For example, postTo {a} and accounts
    // {a, b} give true because of b.
    for (const SocialAccount& a : accounts)
        if (std::find(entry.postTo.begin(), entry.postTo.end(), a.name) == entry.postTo.end()) return true;
    return false;
}

// Warns when the blog's key location covers none of its feed's entries, known from this
// command's read of the feed, else from announce.json, else from a read made now.
void WarnKeyCoversNothing(const Context& cx, const std::string& site, const AnnounceBlog& entry, const FeedFetch* fresh) {
    // No warning unless the entry holds a well-formed key, so a blog with no key is skipped.
    if (!IsIndexNowKey(entry.indexNowKey)) return;
    std::vector<std::string> links = KnownItemLinks(entry, fresh);
    const bool hasFeed = entry.feedSource != FeedSource::None && !entry.feed.empty();
    // Reads the feed now only when no links are known, this command did not read it, and a feed is
    // recorded for the blog.
    if (links.empty() && !fresh && hasFeed) {
        const FeedFetch read = FetchFeed(entry.feed);
        links = KnownItemLinks(entry, &read);
    }
    // The location is derived from the site, the key and any explicit key location; the warning
    // fires only for KeyCoverage::None.
    const std::string location = IndexNowKeyLocation(site, entry.indexNowKey, entry.indexNowKeyLocation);
    if (KeyLocationCoverage(location, links) == KeyCoverage::None)
        cx.Fail(0, "warning: the IndexNow key location " + location + " covers none of the feed's " +
                    std::to_string(links.size()) + (links.size() == 1 ? " entry" : " entries") +
                    " (only pages of its scheme and host under its folder are sent); IndexNow will send nothing");
}

}  // namespace

namespace {

// Attaches the accounts and sets the template. An account attached now takes the items
// the feed lists at this moment as its baseline, so the feed is read first.
int SetPosting(const Context& cx, const Request& r, const std::string& site, std::int64_t now) {
    // announce.json is read again here because WriteSettingsChange has already rewritten it.
    auto loaded = AnnounceFile::Read(cx.folder().announce());
    if (!loaded) return cx.Fail(1, "blogs set: " + loaded.error().message);
    AnnounceFile announce = std::move(*loaded);
    std::optional<std::vector<SocialAccount>> accounts;
    if (r.postTo) {
        auto named = NamedAccounts(announce, *r.postTo);
        if (!named) return cx.Fail(1, "blogs set: " + named.error());
        accounts = std::move(*named);
    }
    const AnnounceBlog before = announce.Blog(site);
    std::optional<FeedFetch> read;
    // The feed is read only when a newly attached account needs a baseline and the blog has a
    // feed. A failed read only warns, and the run goes on.
    if (accounts && AttachesNew(before, *accounts) && before.feedSource != FeedSource::None && !before.feed.empty()) {
        read = FetchFeed(before.feed);
        if (!*read)
            cx.Fail(0, "warning: " + before.feed + ": the feed cannot be read (" + read->message +
                           "); the items known from the last run are the new account's baseline");
    }
    PostChange change;
    // postTo is filled only when --post-to was given, so a template-only change leaves the
    // accounts as they are.
    if (accounts) {
        change.postTo.emplace();
        for (const SocialAccount& a : *accounts) change.postTo->push_back(a.name);
    }
    change.postTemplate = r.postTemplate;
    // The fresh read, if any, is passed as the baseline; nullptr lets WritePostChange go without
    // one.
    auto written = WritePostChange(cx.folder().announce(), site, change, read ? &*read : nullptr, now, announce);
    if (!written) {
        // MissingAccount means a named account is gone by the time of writing. NamedAccounts is
        // run again on `announce`: if it now fails, its message with the current account list is
        // shown; otherwise only the missing name is.
        if (const auto* missing = std::get_if<MissingAccount>(&written.error())) {
            // An account removed meanwhile is not attached.
            auto named = NamedAccounts(announce, *r.postTo);
            return cx.Fail(1, "blogs set: " + (named ? "there is no account named '" + missing->name + "'"
                                                     : named.error()));
        }
        return cx.Fail(1, "blogs set: " + std::get<AnnounceProblem>(written.error()).message);
    }
    return 0;
}

}  // namespace

int RunBlogsSet(const Context& cx, const Args& args) {
    // Every option takes a value; a bare flag is left to ParseOrFail to refuse.
    static const std::vector<OptionDef> kOptions = {
        {"title", 0, true}, {"url", 0, true}, {"feed", 0, true}, {"indexnow-key", 0, true},
        {"indexnow-key-location", 0, true}, {"post-to", 0, true}, {"post-template", 0, true}};
    int status = 0;
    auto parsed = ParseOrFail(cx, "blogs set", args, kOptions, kBlogsHelp, status);
    if (!parsed) return status;
    if (parsed->positional.size() != 1) {
        std::cerr << kBlogsHelp;
        return cx.Fail(2, "blogs set: name one blog by its index or its site URL");
    }
    Request r;
    if (auto refused = Check(cx, *parsed, r)) return *refused;

    BlogList blogs;
    if (auto loaded = blogs.Load(cx.folder().blogs()); !loaded) return cx.Fail(1, "blogs set: " + FileFailureText(loaded.error()));
    auto found = FindBlog(blogs, parsed->positional[0]);
    if (auto* error = std::get_if<std::string>(&found)) return cx.Fail(1, "blogs set: " + *error);
    const BlogRef blog = std::get<BlogRef>(found);
    const std::string site = r.url ? *r.url : blog.site;  // the site the blog will have
    // Giving --url with the current value is not a change, so no entry is moved and no blog row is
    // rewritten.
    const bool siteChanges = r.url && *r.url != blog.site;
    // These checks use the site after the change, so clearing the URL while setting a feed, key or
    // posting option is refused.
    if (r.announceChange() && site.empty())
        return cx.Fail(1, "blogs set: a blog without a site URL has no feed or IndexNow key");
    if (r.postChange() && site.empty()) return cx.Fail(1, "blogs set: a blog without a site URL posts to no account");
    // One timestamp serves every write of this run.
    const std::int64_t now = std::time(nullptr);

    // What needs the network is done before anything is written.
    std::optional<FeedFinding> finding;
    std::optional<FeedFetch> setFeed;
    // A failed discovery stops the run with exit 1 and nothing written, while an unreadable feed
    // given by URL only warns.
    if (r.feed == "auto") {
        finding = FindBlogFeed(site);
        if (!finding->discovery)
            return cx.Fail(1, "blogs set: no feed found for " + site + ": " + finding->discovery.message);
        WarnUnreadFeed(cx, *finding);
    } else if (r.feed && *r.feed != "none") {
        setFeed = FetchFeed(*r.feed);
        if (!*setFeed) cx.Fail(0, "warning: " + *r.feed + ": the feed cannot be read: " + setFeed->message);
    }
    std::string newKey;
    // The key is made before anything is written, so lacking randomness leaves both files
    // untouched.
    if (r.key == "new") {
        std::optional<std::string> key = NewIndexNowKey();
        if (!key) return cx.Fail(1, "blogs set: no randomness for a new key");
        newKey = *key;
    }

    // announce.json first: a crash before rssdata.dat is saved leaves at worst an entry
    // that no blog uses yet.
    AnnounceFile announce;
    // Both the old and the new site are passed, so a new --url carries the entry along. `announce`
    // is filled by the call and used below for the key warning and the publish location.
    if (auto written = WriteSettingsChange(cx.folder().announce(), blog.site, site, Change(r, finding, setFeed, newKey),
                                           now, announce);
        !written)
        return cx.Fail(1, "blogs set: " + written.error().message);

    bool shared = false, oldSiteStillUsed = false;
    if (r.title || siteChanges) {
        std::optional<std::string> refusal;
        BlogList saved;
        auto updated = UpdateBlogFile(cx.folder().blogs(), saved, [&](BlogList& list) {
            // The row must still hold the index, URL and title read earlier. If another program
            // changed it, the callback returns false, nothing is saved and the exit status is 1.
            if (blog.index >= list.size() || Cp932ToUtf8(list.Url(blog.index)) != blog.site ||
                Cp932ToUtf8(list.Title(blog.index)) != blog.title) {
                refusal = "the blog list changed meanwhile; try again";
                return false;
            }
            if (r.titleCp932) (void)list.SetTitle(blog.index, *r.titleCp932);  // checked to fit
            if (r.urlCp932) (void)list.SetUrl(blog.index, *r.urlCp932);
            // SiteInUse leaves out this blog's own index, so `shared` means another blog already
            // had the new site.
            shared = siteChanges && !site.empty() && SiteInUse(list, site, blog.index);
            // If another blog keeps the old site, its announce.json entry must stay.
            oldSiteStillUsed = SiteInUse(list, blog.site, blog.index);
            return true;
        });
        if (refusal) return cx.Fail(1, "blogs set: " + *refusal);
        if (!updated) return cx.Fail(1, "blogs set: " + FileFailureText(updated.error()));
    }
    if (shared) cx.Fail(0, "warning: " + site + " was already in the list; both blogs share its feed and keys");
    // The old entry is removed only when the URL really changed, the old site was not empty and no
    // other blog uses it; failing to remove it only warns.
    if (siteChanges && !blog.site.empty() && !oldSiteStillUsed) {
        if (auto forgotten = ForgetSiteEntry(cx.folder().announce(), blog.site); !forgotten)
            cx.Fail(0, "warning: the entry of " + blog.site + " stays in announce.json: " + forgotten.error().message);
    }

    if (r.announceChange()) {
        // Prefers a readable read of a given --feed URL, then a readable feed read made during
        // discovery; nullptr lets WarnKeyCoversNothing read the feed itself.
        const FeedFetch* fresh = setFeed && *setFeed                     ? &*setFeed
                                 : finding && finding->feed && *finding->feed ? &*finding->feed
                                                                               : nullptr;
        WarnKeyCoversNothing(cx, site, announce.Blog(site), fresh);
    }
    if (r.postChange()) {
        // Posting is written last; if it fails the exit status is 1, but the settings written
        // above remain.
        if (int refused = SetPosting(cx, r, site, now); refused != 0) return refused;
    }
    if (finding) std::cout << "feed\t" << ShownSafely(finding->discovery.feed.url) << '\n';
    // The publish location uses the key location now stored, so an explicit
    // --indexnow-key-location given in the same call is honoured.
    if (r.key == "new")
        std::cout << "publish\t" << ShownSafely(IndexNowKeyLocation(site, newKey, announce.Blog(site).indexNowKeyLocation))
                  << "\ncontent\t" << newKey << '\n';
    return 0;
}

}  // namespace corvalle::cli
