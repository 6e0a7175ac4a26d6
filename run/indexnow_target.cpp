// IndexNow, for a blog with a key: the links of its present items that the endpoint has
// not taken (none dated in the future, none another blog of the run submitted), under
// the key's location, in one batch. The key file is checked first when its location has
// not answered the key before.
#include "announce_target.h"

#include "feed_date.h"
#include "indexnow.h"
#include "indexnow_key.h"

#include <unordered_set>

namespace corvalle {

namespace {

class IndexNowSubmitTarget : public AnnounceTarget {
public:
    IndexNowSubmitTarget(TargetKey key, std::string keyLocation, IndexNowBatch batch, bool keyChecked)
        : AnnounceTarget(TargetKind::IndexNow, std::move(key)), keyLocation_(std::move(keyLocation)),
          batch_(std::move(batch)), submitting_(keyChecked) {}

    TargetStep Begin(BlogScope& scope) override {
        return TargetStep::Exchange(submitting_ ? SubmitRequest(scope) : MakeKeyCheckRequest(keyLocation_));
    }

    TargetStep Answered(BlogScope& scope, const ExchangeResult& done) override {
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
    HttpRequest SubmitRequest(const BlogScope& scope) const {
        return MakeSubmitRequest(scope.blog.settings.indexNowEndpoint, scope.blog.entry.indexNowKey, keyLocation_,
                                 batch_.urls);
    }

    std::string keyLocation_;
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
    // The items' links, those dated in the future (scheduled posts) not yet.
    std::vector<std::string> links;
    std::unordered_set<std::string> seen(state.submitted.begin(), state.submitted.end());
    auto consider = [&](const std::string& link, const std::optional<std::int64_t>& date) {
        if (link.empty() || (date && *date > now)) return;
        if (scope.memory && scope.memory->submitted.count(link)) return;
        if (seen.insert(link).second) links.push_back(link);
    };
    // The items a blog keeps (announce_state.h's bounds): a read's newest, none too long.
    const bool read = scope.fresh && *scope.fresh && !scope.fresh->notModified;
    const std::vector<StoredItem> items = read ? MergeItems(state.items, scope.fresh->feed.items, now).items : state.items;
    for (const StoredItem& item : items)
        if (item.present()) consider(item.link, item.date);
    IndexNowBatch batch = NextIndexNowBatch(UrlsUnderKeyLocation(links, keyLocation));
    if (batch.urls.empty()) return;
    const bool checked = state.indexNowChecked == keyLocation;
    targets.push_back(std::make_unique<IndexNowSubmitTarget>(std::move(key), std::move(keyLocation), std::move(batch), checked));
}

}  // namespace corvalle
