// What one exchange with one ping server came to, as the run log, the window and the
// command line report it.
#pragma once

#include "http_client.h"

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
// weblogUpdates.extendedPing), a WebSub hub, the IndexNow endpoint, or a feed read.
enum class TargetKind { Ping, ExtendedPing, WebSub, IndexNow, Feed };

// "ping", "extendedPing", "websub", "indexnow", "feed".
std::string_view KindName(TargetKind kind);
std::optional<TargetKind> KindFromName(std::string_view name);

struct PingResult {
    PingStatus status = PingStatus::Error;
    std::string server, site, title;  // UTF-8
    long httpStatus = 0;
    std::string detail;  // UTF-8
    TargetKind kind = TargetKind::Ping;
    // Why the exchange failed, when it did (not kept in the log).
    TransferError transfer = TransferError::None;
};

// How many exchanges came to each status.
struct ResultCounts {
    int ok = 0, fault = 0, error = 0;
    void Add(PingStatus status) { ++(status == PingStatus::Ok ? ok : status == PingStatus::Fault ? fault : error); }
    bool allOk() const { return fault == 0 && error == 0; }
};
// 成功 3 件・失敗 1 件・エラー 2 件
std::string CountsSummary(const ResultCounts& counts);

// The texts a result names, in UTF-8: converted once per run and blog, not per exchange.
struct PingSubject {
    std::string server, site, title;
};

// Text for one field of a tab-separated line: tabs and line ends become spaces.
std::string OneLine(std::string text);

// Judges an exchange: `body` is the answer as received or with its line feeds removed.
PingResult JudgeExchange(const HttpOutcome& outcome, std::string_view body, const PingSubject& subject);

}  // namespace corvalle
