// The accounts a blog posts to, on Mastodon and Bluesky. Each account posts, one after
// the other, the items it has not taken, each once ever: first its page must answer 200
// (an item whose page has not in kGiveUpPageSeconds is given up), then the post goes out
// under a key derived from the account and the item, so that a retry after an unclear
// outcome lands on the same post (Mastodon's Idempotency-Key; a Bluesky record key,
// looked up before every create). Every exchange is one of the run's, held to its time
// limit and its cancel; secrets come from the credential store and go nowhere else.
#include "announce_target.h"

#include "bluesky.h"
#include "bluesky_post.h"
#include "credential_store.h"
#include "discovery.h"
#include "feed_date.h"
#include "http_headers.h"
#include "link_card.h"
#include "mastodon.h"
#include "post_accounts.h"
#include "post_keys.h"
#include "post_text.h"

#include <algorithm>

namespace corvalle {

namespace {

// At most this many posts per account and run: the rest wait for the next run.
constexpr std::size_t kMaxPostsPerRun = 10;

// An item waiting to be posted: `seen` is when it was first seen (the stored value, else the run's
// now). It sets how long its page may fail before the item is given up, and it goes into the
// Bluesky record key.
struct PendingItem {
    std::string id, link;
    std::int64_t seen = 0;
};

// A step machine for one account. Begin returns the first exchange, and each Answered switches on
// step_ to return the next exchange or an End line. On Mastodon the order is Limits, then per item
// Page and Post. On Bluesky it is Refresh or LogIn, then per item Page, optionally Image and
// Upload, then LookUp and Create. A Failed or NoCredential ends the whole target, so items after
// it wait for a later run.
class SocialTarget : public AnnounceTarget {
public:
    // Both clients are built for either kind, but only the one matching account_.kind is used;
    // each holds the run's time limit for its exchanges.
    SocialTarget(SocialAccount account, std::vector<PendingItem> items, std::string templ, RunTimeLimit limit)
        : AnnounceTarget(account.kind == AccountKind::Bluesky ? TargetKind::Bluesky : TargetKind::Mastodon,
                         AccountTarget(account)),
          account_(std::move(account)), items_(std::move(items)), template_(std::move(templ)),
          mastodon_(account_.instance, limit), bluesky_(account_.pds, limit) {}

    // Mastodon first asks the instance for its limits, so length_ is set before any post is
    // composed. Bluesky tries the stored session; a missing or unreadable one goes straight to a
    // password login.
    TargetStep Begin(BlogScope& scope) override {
        const CredentialStore& store = scope.Credentials();
        if (account_.kind == AccountKind::Mastodon) {
            auto token = store.Get(account_.name, CredentialSlot::Secret);
            if (!token) return NoCredential(scope, token.error());
            token_ = std::move(*token);
            step_ = Step::Limits;
            return TargetStep::Exchange(mastodon_.LimitsRequest());
        }
        if (auto text = store.Get(account_.name, CredentialSlot::Session))
            if (auto stored = BlueskySession::FromText(*text)) {
                step_ = Step::Refresh;
                return TargetStep::Exchange(bluesky_.RefreshSessionRequest(*stored));
            }
        return LogIn(scope);
    }

    // Every JSON answer is judged against scope.blog.now. The Finish after the switch is reached
    // only for a step_ outside the listed cases.
    TargetStep Answered(BlogScope& scope, const ExchangeResult& done) override {
        const std::time_t now = static_cast<std::time_t>(scope.blog.now);
        switch (step_) {
            case Step::Limits: {
                auto limits = MastodonClient::ReadLimits(JudgeJson(done, now));
                if (!limits) return Failed(scope, limits.error(), done);
                // The instance's own character limit and the length it counts for each URL decide
                // how ComposePost fits the text.
                length_ = MastodonLength(limits->maxCharacters, limits->charactersPerUrl);
                return NextItem(scope);
            }
            case Step::Refresh: {
                auto session = BlueskyClient::ReadSession(JudgeJson(done, now));
                if (session) return Opened(scope, std::move(*session));
                // Only a refused refresh token calls for a new login (createSession is limited per day).
                const Failure& f = session.error();
                if (f.code == FailureCode::Unauthorized || (f.code == FailureCode::HttpStatus && f.httpStatus == 400))
                    return LogIn(scope);
                return Failed(scope, f, done);
            }
            case Step::LogIn: {
                auto session = BlueskyClient::ReadSession(JudgeJson(done, now));
                if (!session) return Failed(scope, session.error(), done);
                return Opened(scope, std::move(*session));
            }
            case Step::Page: return PageAnswered(scope, done);
            case Step::Image: return ImageAnswered(scope, done);
            case Step::Upload: {
                // A failed upload does not end the account: the post still goes out, with a card
                // that has no thumbnail.
                if (auto blob = BlueskyClient::ReadBlob(JudgeJson(done, now)))
                    thumb_ = std::move(*blob);
                else
                    scope.notes.push_back(account_.name + ": the card of " + current_.link + " goes without its image (" +
                                          ApiFailureText(blob.error()) + ")");
                return LookUp(scope);
            }
            case Step::LookUp: {
                auto record = BlueskyClient::ReadRecord(JudgeJson(done, now));
                if (!record) return Failed(scope, record.error(), done);
                // ReadRecord yields an optional record; a found one means an earlier try already
                // created the post under the same rkey_. The item is then counted as posted, with
                // the lookup's HTTP status, and no second create is sent.
                if (record->has_value()) {  // an earlier try did post it
                    Posted(scope, BlueskyPostUrl(), done.outcome.status);
                    return NextItem(scope);
                }
                return Compose(scope);
            }
            case Step::Post: {
                auto status = MastodonClient::ReadStatus(JudgeJson(done, now));
                if (!status) return Failed(scope, status.error(), done);
                Posted(scope, status->url, done.outcome.status);
                return NextItem(scope);
            }
            case Step::Create: {
                auto created = BlueskyClient::ReadCreated(JudgeJson(done, now));
                if (!created) return Failed(scope, created.error(), done);
                // The PDS keeps a record it could not check against the lexicon too; say so.
                if (!created->validationStatus.empty() && created->validationStatus != "valid")
                    scope.notes.push_back(account_.name + ": the PDS did not validate the post of " + current_.link +
                                          " (" + created->validationStatus + ")");
                Posted(scope, BlueskyPostUrl(), done.outcome.status);
                return NextItem(scope);
            }
        }
        return Finish(scope);
    }

private:
    enum class Step { Limits, Refresh, LogIn, Page, Image, Upload, LookUp, Post, Create };

    // The app password sits in the Secret slot. Without it the target ends with a NoCredential
    // line and nothing is sent.
    TargetStep LogIn(BlogScope& scope) {
        auto password = scope.Credentials().Get(account_.name, CredentialSlot::Secret);
        if (!password) return NoCredential(scope, password.error());
        step_ = Step::LogIn;
        return TargetStep::Exchange(bluesky_.CreateSessionRequest(account_.handle, *password));
    }

    // A session that could not be stored is only noted; it is still used for this run. Only the
    // next run pays for it with a fresh login.
    TargetStep Opened(BlogScope& scope, BlueskySession session) {
        // Kept for the next run, so that a timer does not log in every time.
        if (auto kept = scope.Credentials().Put(account_.name, CredentialSlot::Session, session.ToText()); !kept)
            scope.notes.push_back(account_.name + ": the session could not be kept: " + CredentialFailureText(kept.error()));
        session_ = std::move(session);
        length_ = BlueskyLength();
        return NextItem(scope);
    }

    // Cancel is checked before each item, so no new item's exchange starts after it. The card_ and
    // thumb_ reset keeps one item's card and image from reaching the next.
    TargetStep NextItem(BlogScope& scope) {
        if (scope.Cancelled()) return Finish(scope);
        if (next_ >= items_.size()) return Finish(scope);
        current_ = items_[next_++];
        card_ = {};
        thumb_.reset();
        step_ = Step::Page;
        return TargetStep::Exchange(MakePageRequest(current_.link));
    }

    // A failed or non-200 page skips just this item. It is given up once its age since `seen`
    // reaches kGiveUpPageSeconds; otherwise it counts in waiting_ and is tried again next run. A
    // 200 marks it live even if the post later fails.
    TargetStep PageAnswered(BlogScope& scope, const ExchangeResult& done) {
        const HttpOutcome& outcome = done.outcome;
        if (!outcome.completed() || outcome.status != 200) {
            const std::string answered = outcome.completed() ? "HTTP " + std::to_string(outcome.status) : outcome.message;
            if (scope.blog.now - current_.seen >= kGiveUpPageSeconds) {
                scope.update.givenUp.push_back(current_.id);
                scope.notes.push_back(account_.name + ": " + current_.link +
                                      " is given up for people and IndexNow: its page has not answered 200 in 2 days (" +
                                      answered + ")");
            } else {
                ++waiting_;
                scope.notes.push_back(account_.name + ": " + current_.link + " waits until its page answers 200 (" +
                                      answered + ")");
            }
            return NextItem(scope);
        }
        scope.update.live.push_back(current_.id);
        const std::string media = MediaType(outcome.contentType);
        // Only an HTML or unlabelled body is read for a card, relative to the URL reached after
        // redirects, else the item's link. Any other page type still gets posted, with an empty
        // card.
        if (media.empty() || media == "text/html" || media == "application/xhtml+xml")
            card_ = ReadLinkCard(done.body, outcome.finalUrl.empty() ? current_.link : outcome.finalUrl,
                                 MediaTypeParameter(outcome.contentType, "charset"));
        // Mastodon builds its own preview, so only the card's title and description are used, and
        // no image is fetched.
        if (account_.kind == AccountKind::Mastodon) return Compose(scope);
        if (!card_.image.empty()) {
            // The image request asks for images only, uncompressed, so the byte cap of
            // kMaxBlobBytes applies to the bytes that will be uploaded.
            HttpRequest image = MakePageRequest(card_.image);
            image.headerLines = {"Accept: image/*"};
            image.acceptCompressed = false;
            image.limits.maxBodyBytes = static_cast<std::int64_t>(kMaxBlobBytes);
            step_ = Step::Image;
            return TargetStep::Exchange(std::move(image));
        }
        return LookUp(scope);
    }

    // The card's image is uploaded when it is an image and small enough; else the card goes without.
    TargetStep ImageAnswered(BlogScope& scope, const ExchangeResult& done) {
        const std::string media = MediaType(done.outcome.contentType);
        // The rfind at 0 is a prefix test for "image/". An empty or oversized body goes without a
        // thumbnail.
        if (done.outcome.completed() && done.outcome.status == 200 && media.rfind("image/", 0) == 0 &&
            !done.body.empty() && done.body.size() <= kMaxBlobBytes) {
            step_ = Step::Upload;
            return TargetStep::Exchange(bluesky_.UploadBlobRequest(*session_, done.body, media));
        }
        return LookUp(scope);
    }

    // The record key comes from the DID, the item id and `seen`, so every retry of the same item
    // asks for, and creates, the same record.
    TargetStep LookUp(BlogScope&) {
        rkey_ = RecordKey(session_->did, current_.id, current_.seen);
        step_ = Step::LookUp;
        return TargetStep::Exchange(bluesky_.GetRecordRequest(session_->did, kPostCollection, rkey_));
    }

    // The fields are the card's title, the link, the blog's title and the card's description. A
    // text that cannot fit length_ ends the whole target as a Fault, with the limit as its cap.
    TargetStep Compose(BlogScope& scope) {
        const PostFields fields{card_.title, current_.link, scope.titleUtf8(), card_.description};
        auto post = ComposePost(template_, fields, length_);
        if (!post) {
            Failure f;
            f.code = FailureCode::PostTooLong;
            f.cap = static_cast<std::int64_t>(length_.maxCount);
            return TargetStep::End(FailedLine(PingStatus::Fault, kind(), scope.About(account_.name), 0, std::move(f)));
        }
        if (account_.kind == AccountKind::Mastodon) {
            step_ = Step::Post;
            // The idempotency key joins instance and account name with the item id, so a retry of
            // the same item's post repeats one key.
            return TargetStep::Exchange(
                mastodon_.PostRequest(token_, post->text, IdempotencyKey(account_.instance + " " + account_.name, current_.id), ""));
        }
        // createdAt is the run's now. The embed carries the card, and thumb_ only if the upload
        // succeeded.
        const nlohmann::json record =
            PostRecord(*post, current_.link, FormatUtc(scope.blog.now), ExternalEmbed{current_.link, card_, thumb_}, {});
        step_ = Step::Create;
        return TargetStep::Exchange(bluesky_.CreateRecordRequest(*session_, kPostCollection, rkey_, record));
    }

    // The URL is built from DID and rkey_ alone, so a post found by LookUp and one just created
    // give the same link.
    std::string BlueskyPostUrl() const { return "https://bsky.app/profile/" + session_->did + "/post/" + rkey_; }

    // Each (account key, item id) pair in update.posted marks the item as taken by this account.
    // The last URL and status feed the ok line.
    void Posted(BlogScope& scope, std::string url, long status) {
        scope.update.posted.emplace_back(key().Stored(), current_.id);
        ++posted_;
        lastUrl_ = std::move(url);
        lastStatus_ = status;
    }

    // Any post makes the line ok, even if cancel came later. With none posted, a cancel gives an
    // Error line; otherwise the ok line reports waiting_, the items whose pages were not yet up.
    TargetStep Finish(BlogScope& scope) {
        if (posted_ > 0)
            return TargetStep::End(OkLine(kind(), scope.About(account_.name), lastStatus_,
                                          OkFacts{OkNote::Posted, {}, posted_, 0, lastUrl_}));
        if (scope.Cancelled()) {
            Failure f;
            f.code = FailureCode::Cancelled;
            return TargetStep::End(FailedLine(PingStatus::Error, kind(), scope.About(account_.name), 0, std::move(f)));
        }
        return TargetStep::End(OkLine(kind(), scope.About(account_.name), 0, OkFacts{OkNote::NothingPosted, {}, waiting_, 0, {}}));
    }

    // A rate limit with a readable end time is stored both in the blog's update and in the run's
    // memory. AddSocialTargets reads that memory, so later blogs in the same run skip this
    // account. An answered exchange makes a Fault; one that never completed makes an Error.
    TargetStep Failed(BlogScope& scope, Failure f, const ExchangeResult& done) {
        if (f.code == FailureCode::Unauthorized) f.name = account_.name;
        if (f.code == FailureCode::RateLimited)
            if (auto until = ParseW3cDate(f.until)) {
                scope.update.waits.emplace_back(key().Stored(), *until);
                if (scope.memory) scope.memory->waits[key().Stored()] = *until;
            }
        const PingStatus status = done.outcome.completed() ? PingStatus::Fault : PingStatus::Error;
        return TargetStep::End(FailedLine(status, kind(), scope.About(account_.name), done.outcome.status, std::move(f)));
    }

    TargetStep NoCredential(BlogScope& scope, const CredentialFailure& why) {
        Failure f;
        f.code = FailureCode::NoCredential;
        f.name = account_.name;
        f.reason = CredentialFailureText(why);
        return TargetStep::End(FailedLine(PingStatus::Error, kind(), scope.About(account_.name), 0, std::move(f)));
    }

    SocialAccount account_;
    std::vector<PendingItem> items_;
    std::string template_;
    MastodonClient mastodon_;
    BlueskyClient bluesky_;
    Step step_ = Step::Limits;
    std::string token_;
    // Set only on Bluesky, by Opened; LookUp, Compose and Posted dereference it.
    std::optional<BlueskySession> session_;
    NetworkLength length_;
    std::size_t next_ = 0;
    PendingItem current_;
    LinkCard card_;
    std::optional<nlohmann::json> thumb_;
    std::string rkey_;
    // posted_ and waiting_ are per-run counts. lastStatus_ is the HTTP status of the last posted
    // item.
    long posted_ = 0, waiting_ = 0, lastStatus_ = 0;
    std::string lastUrl_;
};

}  // namespace

// Nothing is added without a feed URL or accounts. The items come from a fresh read merged into
// the stored ones when the feed was read and changed; otherwise the stored items are used as they
// are.
void AddSocialTargets(BlogScope& scope, Targets& targets) {
    if (scope.feedUrl.empty() || scope.blog.accounts.empty()) return;
    const AnnounceState& state = scope.state;
    const std::int64_t now = scope.blog.now;
    const bool read = scope.fresh && *scope.fresh && !scope.fresh->notModified;
    const std::vector<StoredItem> items = read ? MergeItems(state.items, scope.fresh->feed.items, now).items : state.items;
    const std::string& templ = scope.blog.entry.postTemplate.empty() ? std::string(kDefaultPostTemplate)
                                                                      : scope.blog.entry.postTemplate;
    for (const SocialAccount& account : scope.blog.accounts) {
        const TargetKey key = AccountTarget(account);
        if (!scope.Wanted(key)) continue;
        const std::string stored = key.Stored();
        // An account whose baseline is pending posts nothing this run, so items already in the
        // feed when it was added are never announced.
        if (std::find(state.baselinePending.begin(), state.baselinePending.end(), stored) != state.baselinePending.end()) {
            scope.notes.push_back(account.name + ": the feed's items as first read are its baseline and are not posted");
            continue;
        }
        // The later of the stored wait and the run memory's wait wins. For example, with now=1000
        // and waits of 1300 and 1600, waitUntil is 1600, and the account is skipped if 600 is
        // within kLongestWaitSeconds. A wait farther ahead than that is disregarded.
        std::optional<std::int64_t> waitUntil;
        if (auto wait = state.waits.find(stored); wait != state.waits.end()) waitUntil = wait->second;
        if (scope.memory)
            if (auto wait = scope.memory->waits.find(stored); wait != scope.memory->waits.end())
                waitUntil = std::max(waitUntil.value_or(wait->second), wait->second);
        if (waitUntil && *waitUntil > now && *waitUntil - now <= kLongestWaitSeconds) {
            scope.notes.push_back(account.name + " waits until " + FormatUtc(*waitUntil) + ", as its network asked");
            continue;
        }
        std::vector<PendingItem> pending;
        for (const StoredItem& item : items) {
            // Items are skipped if absent, dated in the future, given up, already taken by this
            // account, or without a link.
            if (!item.present() || (item.date && *item.date > now) || item.givenUp || item.taken.count(stored)) continue;
            if (item.link.empty()) continue;
            // The check comes before the push: the eleventh eligible item brings the note and
            // stops the loop. The first ten, in the merged list's order, are posted.
            if (pending.size() == kMaxPostsPerRun) {
                scope.notes.push_back(account.name + ": more than " + std::to_string(kMaxPostsPerRun) +
                                      " items to post; the rest wait for the next run");
                break;
            }
            pending.push_back({item.id, item.link, item.seen.value_or(now)});
        }
        if (pending.empty()) continue;
        // Only an account with something pending gets a target, so no login or limit request is
        // made when there is nothing to post.
        targets.push_back(std::make_unique<SocialTarget>(account, std::move(pending), templ, scope.options.timeLimit));
    }
}

}  // namespace corvalle
