// A line of every kind a target can come to, each failure with the parameters it names
// (and the other side's words where it has any): for the tests that render or keep them.
#pragma once

#include "ping_result.h"

#include <cerrno>
#include <vector>

namespace corvalle::test {

// A failure of every kind, with the parameters it names.
inline std::vector<PingResult> EveryKindOfLine(const PingSubject& subject) {
    std::vector<PingResult> lines;
    // One line per code in kAllFailureCodes, with only the fields that code's text names filled
    // in; RateLimited gets status 429 and every other code 503.
    for (FailureCode code : kAllFailureCodes) {
        Failure f;
        f.code = code;
        f.httpStatus = code == FailureCode::RateLimited ? 429 : 503;
        // Only Transfer carries a curl code; every other code leaves it at 0.
        f.curlCode = code == FailureCode::Transfer ? 56 : 0;
        if (code == FailureCode::Cap) {
            // A cap of 64 KiB, that is 65536 bytes, on the response headers.
            f.cap = 64 * 1024;
            f.capOf = CapOf::Headers;
        }
        if (code == FailureCode::XmlRpcFault) f.faultCode = "-32601";
        // The other side's words hold a tab and non-ASCII text, so whatever renders or keeps them
        // must carry both through.
        if (code == FailureCode::XmlRpcFault || code == FailureCode::FlerrorTrue) f.said = "ブログが\tありません";
        if (code == FailureCode::HubMoved) f.location = "https://hub.example/";
        if (code == FailureCode::RateLimited) f.until = "2026-12-13T10:00:00Z";
        // Both key-file codes name the step, the key and where the key was looked for.
        if (code == FailureCode::KeyFileMissing || code == FailureCode::KeyFileWrong) {
            f.step = FailureStep::KeyFile;
            f.key = "k1234567";
            f.keyLocation = "https://blog.example/k1234567.txt";
        }
        if (code == FailureCode::NotAFeed) f.name = "catalog";
        if (code == FailureCode::NotXml) {
            f.line = 3;
            f.column = 7;
        }
        if (code == FailureCode::File) {
            f.file = SystemFailure(FileStep::Replace, "/home/me/blogs/announce.json", EACCES);
        }
        if (code == FailureCode::Timeout) f.step = FailureStep::NewsFeed;
        if (code == FailureCode::NoCredential || code == FailureCode::Unauthorized) f.name = "masto";
        if (code == FailureCode::NoCredential) f.reason = "no secret for masto";
        if (code == FailureCode::PostTooLong) f.cap = 300;
        // These four codes go on a Mastodon target and RateLimited on IndexNow; every other code
        // goes on a Feed target.
        const bool social = code == FailureCode::NoCredential || code == FailureCode::Unauthorized ||
                            code == FailureCode::PostTooLong || code == FailureCode::NotJson;
        lines.push_back(FailedLine(PingStatus::Fault,
                                   code == FailureCode::RateLimited ? TargetKind::IndexNow
                                   : social                         ? TargetKind::Mastodon
                                                                    : TargetKind::Feed,
                                   subject, f.httpStatus, f));
    }
    // A second RateLimited line, on a Bluesky target, so the until time also appears for a social
    // account.
    Failure limited;
    limited.code = FailureCode::RateLimited;
    limited.httpStatus = 429;
    limited.until = "2026-12-13T10:00:00Z";
    lines.push_back(FailedLine(PingStatus::Fault, TargetKind::Bluesky, subject, 429, limited));
    // Then one OK line for each OkNote used here, each on the target kind it belongs to.
    lines.push_back(OkLine(TargetKind::Mastodon, subject, 200, OkFacts{OkNote::Posted, {}, 1, 0, "https://m.example/@a/1"}));
    lines.push_back(OkLine(TargetKind::Bluesky, subject, 0, OkFacts{OkNote::NothingPosted, {}, 2, 0, {}}));
    lines.push_back(OkLine(TargetKind::Feed, subject, 200, OkFacts{OkNote::FeedRead, {}, 4, 1, {}}));
    lines.push_back(OkLine(TargetKind::Feed, subject, 200, OkFacts{OkNote::FeedFound, {}, 0, 0, "http://blog.example/feed"}));
    lines.push_back(OkLine(TargetKind::IndexNow, subject, 202, OkFacts{OkNote::Accepted, {}, 3, 0, {}}));
    lines.push_back(OkLine(TargetKind::WebSub, subject, 204, OkFacts{OkNote::HubTook, "queued", 0, 0, {}}));
    // A Ping OK line that fell back from an XML-RPC fault; its detail is rebuilt only after
    // fallbackFrom is filled, so DetailText sees the fault.
    PingResult fellBack = OkLine(TargetKind::Ping, subject, 200, OkFacts{OkNote::Said, "Thanks", 0, 0, {}});
    fellBack.fallbackFrom = Failure{};
    fellBack.fallbackFrom->code = FailureCode::XmlRpcFault;
    fellBack.fallbackFrom->faultCode = "1";
    fellBack.detail = DetailText(fellBack);
    lines.push_back(fellBack);
    return lines;
}

}  // namespace corvalle::test
