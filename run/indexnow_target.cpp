// IndexNow, for a blog with a key: the links of its present items that the endpoint has
// not taken (none dated in the future, none another blog of the run submitted), under
// the key's location, in one batch. The key file is checked first when its location has
// not answered the key before. A search engine is told of a page only once it answers
// 200: the page of a recent item that has not answered yet is fetched first; one that
// does not answer 200 waits for a later run, and is given up 2 days after it was first
// seen (as for people's networks). Items dated more than those 2 days ago are old posts
// and are taken as there.
#include "announce_target.h"

#include "discovery.h"
#include "feed_date.h"
#include "indexnow.h"
#include "indexnow_key.h"

#include <unordered_map>
#include <unordered_set>

namespace corvalle {

namespace {

// At most this many pages are looked at in one run; the others wait for the next.
constexpr std::size_t kMaxPageChecks = 20;

struct PageToCheck {
    std::string id, link;
    std::int64_t seen = 0;
};

class IndexNowSubmitTarget : public AnnounceTarget {
public:
    IndexNowSubmitTarget(TargetKey key, std::string keyLocation, std::vector<std::string> links,
                         std::unordered_set<std::string> ready, std::vector<PageToCheck> toCheck,
                         std::vector<std::string> held, bool keyChecked)
        : AnnounceTarget(TargetKind::IndexNow, std::move(key)), keyLocation_(std::move(keyLocation)),
          links_(std::move(links)), ready_(std::move(ready)), toCheck_(std::move(toCheck)), held_(std::move(held)),
          submitting_(keyChecked) {}

    TargetStep Begin(BlogScope& scope) override { return NextStep(scope); }

    TargetStep Answered(BlogScope& scope, const ExchangeResult& done) override {
        if (checking_ < toCheck_.size()) {
            PageAnswered(scope, done);
            ++checking_;
            return NextStep(scope);
        }
        if (!submitting_) {
            KeyCheck check = JudgeKeyFile(done.outcome, done.body, scope.blog.entry.indexNowKey, keyLocation_,
                                          scope.About(key().address));
            if (!check.ok || scope.Cancelled()) return TargetStep::End(std::move(check.result));
            scope.update.keyChecked = true;
            submitting_ = true;
            return TargetStep::Exchange(SubmitRequest(scope));
        }
        Submission s =
            JudgeSubmission(done.outcome, done.body, batch_.urls.size(), scope.About(key().address), scope.blog.now);
        AnnounceUpdate& update = scope.update;
        if (s.taken) {
            if (scope.memory) scope.memory->submitted.insert(batch_.urls.begin(), batch_.urls.end());
            update.submitted = std::move(batch_.urls);
            update.indexNowLeft = std::move(batch_.left);
        }
        update.keyRefused = s.keyRefused;
        update.indexNowWaitUntil = s.waitUntil;
        if (s.waitUntil) update.indexNowWaitFor = scope.blog.settings.indexNowEndpoint;
        return TargetStep::End(std::move(s.result));
    }

private:
    // A page to look at, else the submission of what is ready (its key file first).
    TargetStep NextStep(BlogScope& scope) {
        if (checking_ < toCheck_.size() && !scope.Cancelled())
            return TargetStep::Exchange(MakePageRequest(toCheck_[checking_].link));
        checking_ = toCheck_.size();
        std::vector<std::string> ready;  // in the feed's order
        for (const std::string& link : links_)
            if (ready_.count(link)) ready.push_back(link);
        batch_ = NextIndexNowBatch(ready);
        batch_.left.insert(batch_.left.end(), held_.begin(), held_.end());
        if (batch_.urls.empty()) {
            scope.update.indexNowLeft = batch_.left;
            return TargetStep::End(OkLine(kind(), scope.About(key().address), 0,
                                          OkFacts{OkNote::NothingPosted, {}, static_cast<long>(held_.size()), 0, {}}));
        }
        return TargetStep::Exchange(submitting_ ? SubmitRequest(scope) : MakeKeyCheckRequest(keyLocation_));
    }

    void PageAnswered(BlogScope& scope, const ExchangeResult& done) {
        const PageToCheck& page = toCheck_[checking_];
        if (done.outcome.completed() && done.outcome.status == 200) {
            scope.update.live.push_back(page.id);
            ready_.insert(page.link);
            return;
        }
        const std::string answered =
            done.outcome.completed() ? "HTTP " + std::to_string(done.outcome.status) : done.outcome.message;
        if (scope.blog.now - page.seen >= kGiveUpPageSeconds) {
            scope.update.givenUp.push_back(page.id);
            scope.notes.push_back("IndexNow: " + page.link +
                                  " is given up for people and IndexNow: its page has not answered 200 in 2 days (" +
                                  answered + ")");
            return;
        }
        held_.push_back(page.link);
        scope.notes.push_back("IndexNow: " + page.link + " waits until its page answers 200 (" + answered + ")");
    }

    HttpRequest SubmitRequest(const BlogScope& scope) const {
        return MakeSubmitRequest(scope.blog.settings.indexNowEndpoint, scope.blog.entry.indexNowKey, keyLocation_,
                                 batch_.urls);
    }

    std::string keyLocation_;
    std::vector<std::string> links_;          // every URL to send, in the feed's order
    std::unordered_set<std::string> ready_;  // those whose page is known to be there
    std::vector<PageToCheck> toCheck_;
    std::vector<std::string> held_;  // URLs whose page did not answer 200: for a later run
    std::size_t checking_ = 0;       // the page looked at now; toCheck_.size() once done
    IndexNowBatch batch_;  // the URLs submitted now, and those left for a later submission
    bool submitting_;      // past the key check
};

}  // namespace

void AddIndexNowTarget(BlogScope& scope, Targets& targets) {
    const AnnounceBlog& entry = scope.blog.entry;
    const AnnounceState& state = scope.state;
    const std::int64_t now = scope.blog.now;
    if (!IsIndexNowKey(entry.indexNowKey)) return;
    const std::string& endpoint = scope.blog.settings.indexNowEndpoint;
    TargetKey key = IndexNowTarget(endpoint);
    if (!scope.Wanted(key)) return;
    // A wait holds back only the endpoint that asked for it (one recorded without its
    // endpoint, any). One stored more than a day ahead comes from a clock set back: it
    // is over.
    const std::string& askedBy = state.indexNowWaitFor;
    if (state.indexNowWaitUntil && *state.indexNowWaitUntil > now && *state.indexNowWaitUntil - now <= kLongestIndexNowWait &&
        (askedBy.empty() || askedBy == endpoint)) {
        scope.notes.push_back("IndexNow waits until " + FormatUtc(*state.indexNowWaitUntil) + ", as " +
                              (askedBy.empty() ? std::string("the endpoint") : askedBy) + " asked");
        return;
    }
    std::string keyLocation = IndexNowKeyLocation(scope.siteUtf8(), entry.indexNowKey, entry.indexNowKeyLocation);
    scope.update.keyLocation = keyLocation;
    // The items' links, those dated in the future (scheduled posts) not yet, those given up never.
    std::unordered_set<std::string> seen(state.submitted.begin(), state.submitted.end());
    const bool read = scope.fresh && *scope.fresh && !scope.fresh->notModified;
    const std::vector<StoredItem> items = read ? MergeItems(state.items, scope.fresh->feed.items, now).items : state.items;
    std::vector<std::string> links;
    std::unordered_map<std::string, const StoredItem*> itemOf;
    for (const StoredItem& item : items) {
        const std::string& link = item.link;
        if (!item.present() || item.givenUp || link.empty() || (item.date && *item.date > now)) continue;
        if (scope.memory && scope.memory->submitted.count(link)) continue;
        if (!seen.insert(link).second) continue;
        links.push_back(link);
        itemOf.emplace(link, &item);
    }
    // A recent item's page that has not answered 200 is looked at before it is sent.
    std::vector<std::string> held, covered = UrlsUnderKeyLocation(links, keyLocation);
    std::unordered_set<std::string> ready;
    std::vector<PageToCheck> toCheck;
    for (const std::string& link : covered) {
        const StoredItem& item = *itemOf.at(link);
        const bool old = item.date && now - *item.date >= kGiveUpPageSeconds;
        if (item.live || old)
            ready.insert(link);
        else if (toCheck.size() < kMaxPageChecks)
            toCheck.push_back({item.id, link, item.seen.value_or(now)});
        else
            held.push_back(link);
    }
    if (ready.empty() && toCheck.empty()) return;
    const bool checked = state.indexNowChecked == keyLocation;
    targets.push_back(std::make_unique<IndexNowSubmitTarget>(std::move(key), std::move(keyLocation), std::move(covered),
                                                             std::move(ready), std::move(toCheck), std::move(held),
                                                             checked));
}

}  // namespace corvalle
