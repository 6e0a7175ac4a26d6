/*
 * Converts result statuses and target kinds to and from their fixed names, formats count summaries
 * and tab-safe fields, and turns one ping exchange's outcome into a PingResult. JudgeExchange
 * hands the answer to JudgePingResponse only when the transfer itself completed.
 */
#include "ping_result.h"

#include "ping_verdict.h"

#include <algorithm>

namespace corvalle {

std::string_view StatusName(PingStatus status) {
    switch (status) {
        case PingStatus::Ok: return "ok";
        case PingStatus::Fault: return "fault";
        // Error, and any value outside the enum, falls through to "error".
        case PingStatus::Error: break;
    }
    return "error";
}

std::optional<PingStatus> StatusFromName(std::string_view name) {
    // Searching through StatusName keeps both directions in step; an unknown name, or one in other
    // case, gives nullopt.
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
    }
    return "ping";
}

std::optional<TargetKind> KindFromName(std::string_view name) {
    for (TargetKind k : {TargetKind::Ping, TargetKind::ExtendedPing, TargetKind::WebSub, TargetKind::IndexNow, TargetKind::Feed})
        if (KindName(k) == name) return k;
    return std::nullopt;
}

std::string CountsSummary(const ResultCounts& c) {
    return "成功 " + std::to_string(c.ok) + " 件・失敗 " + std::to_string(c.fault) + " 件・エラー " +
           std::to_string(c.error) + " 件";
}

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

PingResult JudgeExchange(const HttpOutcome& outcome, std::string_view body, const PingSubject& subject) {
    // The result starts as an error carrying the transfer's message and changes only when the
    // outcome reports a completed exchange.
    PingResult result{PingStatus::Error, subject.server, subject.site, subject.title, outcome.status, outcome.message};
    result.transfer = outcome.error;
    if (outcome) {
        std::string withoutLineFeeds(body.size(), '\0');
        // Only '\n' is removed, so "a\r\nb" reaches the verdict as "a\rb", and a body already
        // without line feeds passes unchanged.
        withoutLineFeeds.erase(std::remove_copy(body.begin(), body.end(), withoutLineFeeds.begin(), '\n'),
                               withoutLineFeeds.end());
        PingVerdict verdict = JudgePingResponse(outcome.status, withoutLineFeeds);
        result.status = verdict.accepted ? PingStatus::Ok : PingStatus::Fault;
        result.detail = std::move(verdict.detail);
    }
    return result;
}

}  // namespace corvalle
