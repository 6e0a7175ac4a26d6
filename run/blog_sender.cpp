#include "blog_sender.h"

#include "codepage.h"
#include "failure_from.h"
#include "feed_date.h"
#include "indexnow.h"
#include "indexnow_key.h"
#include "ping_request.h"
#include "title_encoding.h"
#include "websub.h"

#include <algorithm>
#include <unordered_set>

namespace corvalle {

PingServers::PingServers(std::vector<std::string> cp932Urls) : urls(std::move(cp932Urls)) {
    names.reserve(urls.size());
    parsed.reserve(urls.size());
    for (const std::string& url : urls) {
        names.push_back(Cp932ToUtf8(url));
        parsed.push_back(ParseUrl(url));
    }
}

BlogSender::BlogSender(int maxJobs) : exchanges_(maxJobs) {}

namespace {

// The exchange a request stands for.
enum class Step { Feed, ExtendedPing, Ping, Hub, KeyCheck, Submit };

// One blog's announcement while it goes on: its targets, the exchanges in flight and
// what the blog's entry is to record.
class Announcement {
public:
    Announcement(const PingServers& servers, const BlogToSend& blog, const SendOptions& options, RunLogWriter* log,
                 RunMemory* memory, const BlogSender::ResultCallback& onResult)
        : servers_(servers), blog_(blog), options_(options), log_(log), memory_(memory), onResult_(onResult),
          state_(AnnounceState::From(blog.entry.state)),
          subject_{{}, Cp932ToUtf8(blog.site), Cp932ToUtf8(blog.title)},
          feedUrl_(blog.entry.feedSource == FeedSource::None ? std::string() : blog.entry.feed) {
        report_.update.now = blog.now;
    }

    // The first exchanges: the feed read, the servers, and whatever needs no read.
    std::vector<HttpRequest> Start() {
        std::vector<HttpRequest> requests;
        std::optional<FeedFetch> known = blog_.feedRead;
        if (!feedUrl_.empty() && !known && memory_) {
            if (auto it = memory_->feeds.find(feedUrl_); it != memory_->feeds.end()) known = it->second;
        }
        const bool readNow = !feedUrl_.empty() && !known && blog_.readFeed;
        if (readNow) {
            feedSlot_ = AddTarget(TargetKind::Feed, {TargetKey::Type::Feed, feedUrl_});
            Queue(requests, MakeFeedRequest(feedUrl_, state_.validators), *feedSlot_, Step::Feed);
        } else if (known) {
            fresh_ = known;
            report_.update.feedRead = known;
        }
        const bool extended = !feedUrl_.empty() && blog_.settings.extendedPing;
        encodedTitle_ = UrlEncode(subject_.title.c_str());  // the title converted once, for both
        for (std::size_t s = 0; s < servers_.size(); ++s) {
            TargetKey target = XmlRpcTarget(servers_.names[s]);
            if (!Wanted(target)) continue;
            const std::size_t slot = AddTarget(extended ? TargetKind::ExtendedPing : TargetKind::Ping, std::move(target));
            serverOf_[slot] = s;
            PingRequest ping = extended ? MakeExtendedPingRequest(servers_.parsed[s], blog_.site, subject_.title, feedUrl_)
                                        : MakePingRequest(servers_.parsed[s], blog_.site, encodedTitle_);
            if (!ping.request) {
                End(slot, Judged(slot, ping.refusal, {}));
                continue;
            }
            Queue(requests, std::move(*ping.request), slot, extended ? Step::ExtendedPing : Step::Ping);
        }
        if (!readNow) StartWhatTheFeedNames(requests);
        return requests;
    }

    // An exchange has ended; follow-ups go into `more`.
    void Done(std::size_t request, const ExchangeResult& done, std::vector<HttpRequest>& more) {
        const auto [slot, step] = requestOf_[request];
        if (done.outcome.error == TransferError::Cancelled) report_.cancelled = true;
        switch (step) {
            case Step::Feed: return FeedDone(slot, done, more);
            case Step::ExtendedPing: {
                PingResult result = Judged(slot, done.outcome, done.body);
                // A refusal (a fault, flerror true, an HTTP error, no XML-RPC answer) is
                // followed by the classic ping; a failed exchange is not retried.
                if (result.status == PingStatus::Fault && !Cancelled()) {
                    fallbackFrom_[slot] = *result.failure;
                    PingRequest ping = MakePingRequest(servers_.parsed[serverOf_[slot]], blog_.site, encodedTitle_);
                    if (ping.request) return Queue(more, std::move(*ping.request), slot, Step::Ping);
                }
                return End(slot, std::move(result));
            }
            case Step::Ping: {
                PingResult result = Judged(slot, done.outcome, done.body);
                result.kind = TargetKind::Ping;
                if (auto from = fallbackFrom_.find(slot); from != fallbackFrom_.end()) {
                    result.fallbackFrom = from->second;
                    result.detail = DetailText(result);
                }
                return End(slot, std::move(result));
            }
            case Step::Hub: {
                PingResult result = JudgeHubAnswer(done.outcome, done.body, About(slot));
                if (result.status == PingStatus::Ok && memory_) memory_->published.insert(publishKey_[slot]);
                return End(slot, std::move(result));
            }
            case Step::KeyCheck: {
                KeyCheck check = JudgeKeyFile(done.outcome, done.body, blog_.entry.indexNowKey, keyLocation_, About(slot));
                if (!check.ok || Cancelled()) return End(slot, std::move(check.result));
                report_.update.keyChecked = true;
                return Queue(more, MakeSubmission(), slot, Step::Submit);
            }
            case Step::Submit: {
                Submission s = JudgeSubmission(done.outcome, done.body, urls_.size(), About(slot), blog_.now);
                if (s.taken) {
                    report_.update.submitted = urls_;
                    report_.update.indexNowLeft = left_;
                    if (memory_) memory_->submitted.insert(urls_.begin(), urls_.end());
                }
                report_.update.keyRefused = s.keyRefused;
                report_.update.indexNowWaitUntil = s.waitUntil;
                if (s.waitUntil) report_.update.indexNowWaitFor = blog_.settings.indexNowEndpoint;
                return End(slot, std::move(s.result));
            }
        }
    }

    BlogReport Finish() {
        for (std::size_t slot = 0; slot < slots_.size(); ++slot)
            if (slots_[slot].status == PingStatus::Ok && slot != feedSlot_) report_.update.took.push_back(report_.targets[slot]);
        report_.results = std::move(slots_);
        return std::move(report_);
    }

private:
    bool Wanted(const TargetKey& target) const { return !blog_.wanted || blog_.wanted(target); }
    bool Cancelled() const { return options_.cancel && options_.cancel->load(); }

    std::size_t AddTarget(TargetKind kind, TargetKey target) {
        PingResult placeholder;
        placeholder.kind = kind;
        placeholder.server = target.address;
        slots_.push_back(std::move(placeholder));
        ended_.push_back(false);
        report_.targets.push_back(std::move(target));
        return slots_.size() - 1;
    }

    // Every exchange goes through here, follow-ups included, so the run's limit holds for each.
    void Queue(std::vector<HttpRequest>& requests, HttpRequest request, std::size_t slot, Step step) {
        request.cancel = options_.cancel;
        options_.timeLimit.Bound(request);
        requests.push_back(std::move(request));
        requestOf_.emplace_back(slot, step);
    }

    const PingSubject& About(std::size_t slot) {
        subject_.server = slots_[slot].server;
        return subject_;
    }

    PingResult Judged(std::size_t slot, const HttpOutcome& outcome, std::string_view body) {
        PingResult result = JudgeExchange(outcome, body, About(slot));
        result.kind = slots_[slot].kind;
        result.detail = DetailText(result);
        return result;
    }

    void End(std::size_t slot, PingResult result) {
        slots_[slot] = std::move(result);
        ended_[slot] = true;
        if (onResult_) onResult_(slot, slots_[slot]);
        for (; logged_ < ended_.size() && ended_[logged_]; ++logged_)
            if (log_) log_->Append(slots_[logged_]);
    }

    void FeedDone(std::size_t slot, const ExchangeResult& done, std::vector<HttpRequest>& more) {
        FeedFetch read = JudgeFeedExchange(done, state_.validators);
        const long status = done.outcome.status;
        PingResult line;
        if (read) {
            const FeedDocument& feed = read.feed;
            line = OkLine(TargetKind::Feed, About(slot), status,
                          read.notModified ? OkFacts{OkNote::FeedUnchanged, {}, 0, 0, {}}
                                           : OkFacts{OkNote::FeedRead, {}, static_cast<long>(feed.items.size()),
                                                     static_cast<long>(feed.hubs.size()), {}});
            fresh_ = read;
            report_.update.feedRead = read;
            if (memory_) memory_->feeds[feedUrl_] = read;
        } else {
            line = FailedLine(read.error == FeedError::Transfer ? PingStatus::Error : PingStatus::Fault, TargetKind::Feed,
                              About(slot), status, FeedFailure(read));
        }
        if (!Cancelled()) StartWhatTheFeedNames(more);
        End(slot, std::move(line));
    }

    // The hubs and IndexNow, from the feed as just read or, when it was not, as kept.
    void StartWhatTheFeedNames(std::vector<HttpRequest>& requests) {
        const bool read = fresh_ && *fresh_ && !fresh_->notModified;
        const std::vector<std::string>& hubs = read ? fresh_->feed.hubs : blog_.entry.hubs;
        const std::string& self = read ? fresh_->feed.self : blog_.entry.self;
        const std::string topic = self.empty() ? feedUrl_ : self;
        if (!feedUrl_.empty()) {
            for (const std::string& hub : hubs) {
                TargetKey target = HubTarget(hub);
                const std::string key = hub + " " + topic;
                if (!Wanted(target) || (memory_ && memory_->published.count(key))) continue;
                const std::size_t slot = AddTarget(TargetKind::WebSub, std::move(target));
                publishKey_[slot] = key;
                Queue(requests, MakeHubPublishRequest(hub, topic), slot, Step::Hub);
            }
        }
        StartIndexNow(requests, read);
    }

    void StartIndexNow(std::vector<HttpRequest>& requests, bool read) {
        const AnnounceBlog& entry = blog_.entry;
        if (!IsIndexNowKey(entry.indexNowKey)) return;
        const std::string& endpoint = blog_.settings.indexNowEndpoint;
        TargetKey target = IndexNowTarget(endpoint);
        if (!Wanted(target)) return;
        // A wait holds back only the endpoint that asked for it (one recorded without
        // its endpoint, any). One stored more than a day ahead comes from a clock set
        // back: it is over.
        const std::string& askedBy = state_.indexNowWaitFor;
        if (state_.indexNowWaitUntil && *state_.indexNowWaitUntil > blog_.now &&
            *state_.indexNowWaitUntil - blog_.now <= kLongestIndexNowWait && (askedBy.empty() || askedBy == endpoint)) {
            report_.notes.push_back("IndexNow waits until " + FormatUtc(*state_.indexNowWaitUntil) + ", as " +
                                    (askedBy.empty() ? std::string("the endpoint") : askedBy) + " asked");
            return;
        }
        keyLocation_ = IndexNowKeyLocation(subject_.site, entry.indexNowKey, entry.indexNowKeyLocation);
        report_.update.keyLocation = keyLocation_;
        // The items' links, those dated in the future (scheduled posts) not yet.
        std::vector<std::string> links;
        std::unordered_set<std::string> seen(state_.submitted.begin(), state_.submitted.end());
        auto consider = [&](const std::string& link, const std::optional<std::int64_t>& date) {
            if (link.empty() || (date && *date > blog_.now)) return;
            if (memory_ && memory_->submitted.count(link)) return;
            if (seen.insert(link).second) links.push_back(link);
        };
        // The items a blog keeps (announce_state.h's bounds): a read's newest, none too long.
        const std::vector<StoredItem> items =
            read ? MergeItems(state_.items, fresh_->feed.items, blog_.now).items : state_.items;
        for (const StoredItem& item : items)
            if (item.present()) consider(item.link, item.date);
        IndexNowBatch batch = NextIndexNowBatch(UrlsUnderKeyLocation(links, keyLocation_));
        urls_ = std::move(batch.urls);
        left_ = std::move(batch.left);
        if (urls_.empty()) return;
        const std::size_t slot = AddTarget(TargetKind::IndexNow, std::move(target));
        if (state_.indexNowChecked == keyLocation_)
            Queue(requests, MakeSubmission(), slot, Step::Submit);
        else
            Queue(requests, MakeKeyCheckRequest(keyLocation_), slot, Step::KeyCheck);
    }

    HttpRequest MakeSubmission() const {
        return MakeSubmitRequest(blog_.settings.indexNowEndpoint, blog_.entry.indexNowKey, keyLocation_, urls_);
    }

    const PingServers& servers_;
    const BlogToSend& blog_;
    const SendOptions& options_;
    RunLogWriter* log_;
    RunMemory* memory_;
    const BlogSender::ResultCallback& onResult_;
    const AnnounceState state_;
    PingSubject subject_;
    const std::string feedUrl_;
    std::string encodedTitle_;
    std::optional<FeedFetch> fresh_;
    std::optional<std::size_t> feedSlot_;
    std::string keyLocation_;
    std::vector<std::string> urls_;  // for IndexNow
    std::vector<std::string> left_;  // IndexNow's, for a later submission

    std::vector<PingResult> slots_;  // one per target
    std::vector<bool> ended_;
    std::size_t logged_ = 0;  // targets before this one are in the log
    std::vector<std::pair<std::size_t, Step>> requestOf_;  // by request index
    std::map<std::size_t, std::size_t> serverOf_;
    std::map<std::size_t, Failure> fallbackFrom_;  // extendedPing's refusal, by target
    std::map<std::size_t, std::string> publishKey_;
    BlogReport report_;
};

}  // namespace

BlogReport BlogSender::Send(const PingServers& servers, const BlogToSend& blog, const SendOptions& options,
                            RunLogWriter* log, RunMemory* memory, const ResultCallback& onResult) {
    Announcement announcement(servers, blog, options, log, memory, onResult);
    exchanges_.RunChained(announcement.Start(), [&](std::size_t i, const ExchangeResult& done, std::vector<HttpRequest>& more) {
        announcement.Done(i, done, more);
    });
    return announcement.Finish();
}

}  // namespace corvalle
