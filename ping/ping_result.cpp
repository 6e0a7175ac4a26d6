#include "ping_result.h"

#include "codepage.h"
#include "ping_verdict.h"

namespace corvalle {

std::string_view StatusName(PingStatus status) {
    switch (status) {
        case PingStatus::Ok: return "ok";
        case PingStatus::Fault: return "fault";
        case PingStatus::Error: break;
    }
    return "error";
}

std::optional<PingStatus> StatusFromName(std::string_view name) {
    for (PingStatus s : {PingStatus::Ok, PingStatus::Fault, PingStatus::Error})
        if (StatusName(s) == name) return s;
    return std::nullopt;
}

PingResult JudgeExchange(const HttpOutcome& outcome, std::string_view body, std::string_view server,
                         std::string_view site, std::string_view title) {
    PingResult result{PingStatus::Error, Cp932ToUtf8(server), Cp932ToUtf8(site), Cp932ToUtf8(title), outcome.status,
                      outcome.message};
    if (outcome) {
        std::string withoutLineFeeds;
        withoutLineFeeds.reserve(body.size());
        for (char c : body)
            if (c != '\n') withoutLineFeeds += c;
        PingVerdict verdict = JudgePingResponse(outcome.status, withoutLineFeeds);
        result.status = verdict.accepted ? PingStatus::Ok : PingStatus::Fault;
        result.detail = std::move(verdict.detail);
    }
    return result;
}

}  // namespace corvalle
