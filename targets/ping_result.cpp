/*
 * Names the statuses, target kinds and ok notes for the run log, reads those names back, and
 * renders the English detail text of a result line. FailedLine and OkLine fill a PingResult from a
 * subject and either a Failure or OkFacts, then compute detail with DetailText. DetailText uses
 * FailureText for failures and OkText for ok lines. JudgeExchange turns one classic ping exchange
 * into such a line by removing line feeds from the body and handing it to JudgePingResponse.
 */
#include "ping_result.h"

#include "failure_from.h"
#include "ping_verdict.h"

#include <algorithm>

namespace corvalle {

std::string_view StatusName(PingStatus status) {
    switch (status) {
        case PingStatus::Ok: return "ok";
        case PingStatus::Fault: return "fault";
        case PingStatus::Error: break;
    }
    // Error is named after the switch, so any value outside the enumerators also reads as error.
    return "error";
}

std::optional<PingStatus> StatusFromName(std::string_view name) {
    // Reverses StatusName by trying each status in turn. Matching is case-sensitive, and a name
    // that matches none gives nullopt.
    for (PingStatus s : {PingStatus::Ok, PingStatus::Fault, PingStatus::Error})
        if (StatusName(s) == name) return s;
    return std::nullopt;
}

std::string_view KindName(TargetKind kind) {
    switch (kind) {
        case TargetKind::Ping: break;
        case TargetKind::ExtendedPing: return "extendedPing";
        case TargetKind::WebSub: return "websub";
        case TargetKind::IndexNow: return "indexnow";
        case TargetKind::Feed: return "feed";
        case TargetKind::Mastodon: return "mastodon";
        case TargetKind::Bluesky: return "bluesky";
    }
    return "ping";
}

std::optional<TargetKind> KindFromName(std::string_view name) {
    for (TargetKind k : {TargetKind::Ping, TargetKind::ExtendedPing, TargetKind::WebSub, TargetKind::IndexNow,
                         TargetKind::Feed, TargetKind::Mastodon, TargetKind::Bluesky})
        if (KindName(k) == name) return k;
    return std::nullopt;
}

std::string_view NoteName(OkNote note) {
    switch (note) {
        case OkNote::Said: break;
        case OkNote::HubTook: return "hub";
        case OkNote::FeedRead: return "feed-read";
        case OkNote::FeedUnchanged: return "feed-unchanged";
        case OkNote::FeedFound: return "feed-found";
        case OkNote::NoFeedNamed: return "no-feed-named";
        case OkNote::Submitted: return "submitted";
        case OkNote::Accepted: return "accepted";
        case OkNote::Posted: return "posted";
        case OkNote::NothingPosted: return "nothing-posted";
    }
    return "said";
}

std::optional<OkNote> NoteFromName(std::string_view name) {
    // Reading back walks kAllOkNotes, so only notes listed in that array can be recovered from
    // their names.
    for (OkNote note : kAllOkNotes)
        if (NoteName(note) == name) return note;
    return std::nullopt;
}

namespace {

std::string Counted(long n, const char* what, const char* many) {
    // Counted(1, "item", "items") gives "1 item", and Counted(3, ...) gives "3 items"; zero also
    // takes the plural.
    return std::to_string(n) + " " + (n == 1 ? what : many);
}

std::string OkText(const PingResult& r) {
    const OkFacts& ok = r.ok;
    switch (ok.note) {
        case OkNote::Said: break;
        // Gives the status and, when the hub said anything, its words, as in "HTTP 202: queued".
        case OkNote::HubTook: return "HTTP " + std::to_string(r.httpStatus) + (ok.said.empty() ? "" : ": " + ok.said);
        // Hubs are mentioned only when nonzero, giving "5 items, 2 hubs" or just "1 item".
        case OkNote::FeedRead: return Counted(ok.count, "item", "items") + (ok.hubs ? ", " + Counted(ok.hubs, "hub", "hubs") : "");
        case OkNote::FeedUnchanged: return "not modified since the last read";
        case OkNote::FeedFound: return "found the feed " + ok.url;
        case OkNote::NoFeedNamed: return "the site page names no feed";
        case OkNote::Submitted: return Counted(ok.count, "URL", "URLs") + " submitted";
        case OkNote::Accepted: return Counted(ok.count, "URL", "URLs") + " accepted; the key is checked later";
        // The count is added only when it exceeds one: with count 3 the text is the url followed
        // by "(the last of 3 posts)".
        case OkNote::Posted: return ok.url + (ok.count > 1 ? " (the last of " + std::to_string(ok.count) + " posts)" : "");
        case OkNote::NothingPosted:
            // IndexNow lines use NothingPosted as well, so the verb depends on the kind. A nonzero
            // count adds how many items are waiting.
            return std::string(r.kind == TargetKind::IndexNow ? "nothing submitted" : "nothing posted") +
                   (ok.count ? ": " + Counted(ok.count, "item", "items") + " waiting for the page to answer 200" : std::string());
    }
    // Said, and any value outside the cases, shows the other side's own words.
    return ok.said;
}

}  // namespace

std::string DetailText(const PingResult& r) {
    // A failure takes precedence over the ok facts. A fallback refusal is appended in parentheses,
    // preceded by a space only when the text before it is nonempty.
    std::string text = r.failure ? FailureText(*r.failure, r.kind) : OkText(r);
    if (r.fallbackFrom)
        text += (text.empty() ? "" : " ") + std::string("(after extendedPing: ") +
                FailureText(*r.fallbackFrom, TargetKind::ExtendedPing) + ")";
    return text;
}

PingResult FailedLine(PingStatus status, TargetKind kind, const PingSubject& subject, long httpStatus, Failure failure) {
    // Fields are given in aggregate order: status, server, site, title, httpStatus, an empty
    // detail, then kind. Detail is filled last because DetailText reads failure or ok.
    PingResult result{status, subject.server, subject.site, subject.title, httpStatus, {}, kind};
    result.failure = std::move(failure);
    result.detail = DetailText(result);
    return result;
}

PingResult OkLine(TargetKind kind, const PingSubject& subject, long httpStatus, OkFacts facts) {
    PingResult result{PingStatus::Ok, subject.server, subject.site, subject.title, httpStatus, {}, kind};
    result.ok = std::move(facts);
    result.detail = DetailText(result);
    return result;
}

std::string OneLine(std::string text) {
    // Each tab, CR or LF becomes one space, so the length is unchanged.
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

PingResult JudgeExchange(const HttpOutcome& outcome, std::string_view body, const PingSubject& subject) {
    if (!outcome) return FailedLine(PingStatus::Error, TargetKind::Ping, subject, outcome.status, TransferFailure(outcome));
    // Copied a line at a time: an answer has few, long lines.
    std::string withoutLineFeeds;
    withoutLineFeeds.reserve(body.size());
    // The <= bound copies the piece after the last line feed too. For example, a\nb gives "a" then
    // "b", joined as "ab", and an empty body runs once and appends nothing.
    for (std::size_t at = 0; at <= body.size();) {
        const std::size_t end = std::min(body.find('\n', at), body.size());
        withoutLineFeeds.append(body.substr(at, end - at));
        at = end + 1;
    }
    PingVerdict verdict = JudgePingResponse(outcome.status, withoutLineFeeds);
    // A rejected verdict makes a Fault line with its failure moved out, while an accepted one
    // keeps the server's message as Said.
    if (!verdict.accepted)
        return FailedLine(PingStatus::Fault, TargetKind::Ping, subject, outcome.status, std::move(*verdict.failure));
    return OkLine(TargetKind::Ping, subject, outcome.status, OkFacts{OkNote::Said, std::move(verdict.message), 0, 0, {}});
}

}  // namespace corvalle
