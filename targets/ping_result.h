// What one exchange with one ping server came to, as the run log, the window and the
// command line report it.
#pragma once

#include "failure.h"
#include "http_client.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

enum class PingStatus { Ok, Fault, Error };

// "ok" (the server took the ping), "fault" (an answer that is not a success: an XML-RPC
// fault, flerror true, an HTTP error status, no XML-RPC answer) or "error" (the
// exchange failed).
std::string_view StatusName(PingStatus status);
std::optional<PingStatus> StatusFromName(std::string_view name);

// What a line of the run log is about: a ping server (settled by weblogUpdates.ping or
// weblogUpdates.extendedPing), a WebSub hub, the IndexNow endpoint, a feed read, or an
// account on Mastodon or Bluesky.
enum class TargetKind { Ping, ExtendedPing, WebSub, IndexNow, Feed, Mastodon, Bluesky };

// "ping", "extendedPing", "websub", "indexnow", "feed", "mastodon", "bluesky".
std::string_view KindName(TargetKind kind);
std::optional<TargetKind> KindFromName(std::string_view name);

// The texts a result names, in UTF-8: converted once per run and blog, not per exchange.
struct PingSubject {
    std::string server, site, title;
};

// What an ok line tells beyond its status, so the window can word it too.
enum class OkNote {
    Said,           // the answer's own words (a ping server's message): `said`
    HubTook,        // a hub took the news (the line's HTTP status, and its words in `said`)
    FeedRead,       // the feed was read: `count` items, `hubs` hubs
    FeedUnchanged,  // the feed is as it was at the last read (304)
    FeedFound,      // the site page names the feed `url`
    NoFeedNamed,    // the site page names no feed
    Submitted,      // IndexNow took `count` URLs (200)
    Accepted,       // IndexNow accepted `count` URLs and checks the key later (202)
    Posted,         // an account posted `count` items; `url` is the (last) new post's
    NothingPosted,  // an account posted nothing: `count` items wait for their page to answer 200
};
inline constexpr std::array kAllOkNotes = {OkNote::Said,          OkNote::HubTook,   OkNote::FeedRead,
                                           OkNote::FeedUnchanged, OkNote::FeedFound, OkNote::NoFeedNamed,
                                           OkNote::Submitted,     OkNote::Accepted,  OkNote::Posted,
                                           OkNote::NothingPosted};
// "said" (never written), "hub", "feed-read", "feed-unchanged", "feed-found", "no-feed-named",
// "submitted", "accepted", "posted", "nothing-posted".
std::string_view NoteName(OkNote note);
std::optional<OkNote> NoteFromName(std::string_view name);

struct OkFacts {
    OkNote note = OkNote::Said;
    std::string said;  // the other side's own words, verbatim
    long count = 0, hubs = 0;
    std::string url;
    bool operator==(const OkFacts&) const = default;
};

struct PingResult {
    PingStatus status = PingStatus::Error;
    std::string server, site, title;  // UTF-8
    long httpStatus = 0;
    // In English, for the log and the command line: rendered from `failure` or `ok` by
    // DetailText, or as an older log line had it.
    std::string detail;  // UTF-8
    TargetKind kind = TargetKind::Ping;
    std::optional<Failure> failure = std::nullopt;  // why the line is not ok; none on an ok line
    OkFacts ok = {};                                // what an ok line tells
    // The refusal of weblogUpdates.extendedPing that the classic ping followed.
    std::optional<Failure> fallbackFrom = std::nullopt;
};

// The English detail of a line, from what it is: its failure or what it tells, and the
// extendedPing refusal a fallback followed.
std::string DetailText(const PingResult& result);

// A line for `subject` that failed (`status` fault or error) with `failure`, and an ok
// line that tells `facts`; each with its detail rendered.
PingResult FailedLine(PingStatus status, TargetKind kind, const PingSubject& subject, long httpStatus, Failure failure);
PingResult OkLine(TargetKind kind, const PingSubject& subject, long httpStatus, OkFacts facts);

// How many exchanges came to each status.
struct ResultCounts {
    int ok = 0, fault = 0, error = 0;
    void Add(PingStatus status) { ++(status == PingStatus::Ok ? ok : status == PingStatus::Fault ? fault : error); }
    bool allOk() const { return fault == 0 && error == 0; }
};

// Text for one field of a tab-separated line: tabs and line ends become spaces.
std::string OneLine(std::string text);

// Judges an exchange: `body` is the answer as received or with its line feeds removed.
PingResult JudgeExchange(const HttpOutcome& outcome, std::string_view body, const PingSubject& subject);

}  // namespace corvalle
