// Why a target's line is not ok: a kind and its parameters. The log's English detail and
// the window's Japanese are both rendered from it, and scripts read its stable code, so
// no text is ever made by reading another one.
#pragma once

#include "file_failure.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

enum class TargetKind;

enum class FailureCode {
    // The exchange did not reach an answer.
    Refused,       // "refused": no connection (refused, unreachable)
    NameNotFound,  // "dns": the host's name could not be resolved
    Timeout,       // "timeout": a time bound ran out
    Tls,           // "tls": the TLS handshake failed or the certificate was not accepted
    BadUrl,        // "bad-url": the URL cannot be opened (malformed, not http or https)
    UnsafeHeader,  // "unsafe-header": a header value holds a control character; nothing sent
    Cap,           // "cap": the answer ran past a cap (`capOf`, `cap`)
    Cancelled,     // "cancelled": the user stopped the run
    Transfer,      // "transfer": the exchange broke off otherwise (`curlCode`)
    Setup,         // "setup": the exchange could not be set up or its body kept
    // An answer that is not a success.
    HttpStatus,     // "http-status": an HTTP error status (`httpStatus`, the answer's `said`)
    XmlRpcFault,    // "xmlrpc-fault": `faultCode` and the fault string in `said`
    FlerrorTrue,    // "flerror": flerror true, the server's message in `said`
    NoFlerror,      // "no-flerror": a response without flerror
    BadFlerror,     // "bad-flerror": flerror is not a boolean (`said` holds it)
    NotXmlRpc,      // "not-xmlrpc": no XML-RPC response
    HubMoved,       // "hub-moved": a hub answered with a redirect (`location`)
    BadRequest,     // "bad-request": IndexNow 400
    KeyRefused,     // "key-refused": IndexNow 403, the key was not accepted
    Unprocessable,  // "unprocessable": IndexNow 422
    RateLimited,    // "rate-limited": IndexNow 429, waiting `until`
    KeyFileMissing, // "key-file-missing": the key file answered `httpStatus`
    KeyFileWrong,   // "key-file-wrong": the key file holds something else than the key
    // A page or feed that cannot be used.
    NotHtml,      // "not-html": the site page is `name` (a media type), not HTML
    HtmlPage,     // "html-page": an HTML page where the feed should be
    NotAFeed,     // "not-a-feed": XML whose root `name` is neither RSS nor Atom
    NotXml,       // "not-xml": not well-formed at `line`, `column`
    EmptyAnswer,  // "empty-answer": nothing where the feed should be
    Charset,      // "charset": a charset (`name`) that cannot be read
    // An account on a people's network.
    Unauthorized,  // "unauthorized": the token or app password was refused (`httpStatus`, `said`)
    NotJson,       // "not-json": an answer that is not the JSON the network's API gives
    NoCredential,  // "no-credential": the account `name` has no usable secret (`reason`)
    PostTooLong,   // "post-too-long": even without words the post passes `cap` (the link or template is too long)
    // The program's own files.
    File,  // "file": one of the program's own files (`file`)
};
inline constexpr FailureCode kLastFailureCode = FailureCode::File;

// Every code, in order: tests and tables walk it.
inline constexpr std::array kAllFailureCodes = {
    FailureCode::Refused,     FailureCode::NameNotFound,   FailureCode::Timeout,       FailureCode::Tls,
    FailureCode::BadUrl,      FailureCode::UnsafeHeader,   FailureCode::Cap,           FailureCode::Cancelled,
    FailureCode::Transfer,    FailureCode::Setup,          FailureCode::HttpStatus,    FailureCode::XmlRpcFault,
    FailureCode::FlerrorTrue, FailureCode::NoFlerror,      FailureCode::BadFlerror,    FailureCode::NotXmlRpc,
    FailureCode::HubMoved,    FailureCode::BadRequest,     FailureCode::KeyRefused,    FailureCode::Unprocessable,
    FailureCode::RateLimited, FailureCode::KeyFileMissing, FailureCode::KeyFileWrong,  FailureCode::NotHtml,
    FailureCode::HtmlPage,    FailureCode::NotAFeed,       FailureCode::NotXml,        FailureCode::EmptyAnswer,
    FailureCode::Charset,     FailureCode::Unauthorized,   FailureCode::NotJson,       FailureCode::NoCredential,
    FailureCode::PostTooLong, FailureCode::File,
};
static_assert(kAllFailureCodes.size() == static_cast<std::size_t>(kLastFailureCode) + 1,
              "a new failure code belongs in kAllFailureCodes");

// Which cap an answer ran past.
enum class CapOf { Body, Headers, Redirects, FeedDepth };

// Which exchange of the target failed, when it was not the target's own: the check of
// IndexNow's key file before a submission, the look at the site page for a feed, or the
// read of the feed that a news run needs before it announces anything.
enum class FailureStep { Exchange, KeyFile, SitePage, NewsFeed };

struct Failure {
    FailureCode code = FailureCode::Transfer;
    FailureStep step = FailureStep::Exchange;
    long httpStatus = 0;
    int curlCode = 0;         // libcurl's code of a failed transfer
    std::string reason;       // libcurl's words for a failed transfer (the English detail)
    std::int64_t cap = 0;     // bytes, or redirects, or nesting levels
    CapOf capOf = CapOf::Body;
    std::string faultCode;    // an XML-RPC fault's code, as sent
    std::string said;         // the other side's own words, verbatim: never translated
    std::string location;     // where a hub moved
    std::string until;        // UTC, 2026-12-12T17:40:00Z: when IndexNow may be asked again
    std::string key, keyLocation;  // IndexNow's, for a failed key check
    std::string name;         // a media type, a root element, a charset or an account
    long line = 0, column = 0;
    FileFailure file;         // the program's own file that failed

    bool operator==(const Failure&) const = default;
};

// The stable code scripts read ("timeout", "http-status", ...), and back.
std::string_view CodeName(FailureCode code);
std::optional<FailureCode> CodeFromName(std::string_view name);
std::string_view StepName(FailureStep step);  // "" for the target's own exchange
std::optional<FailureStep> StepFromName(std::string_view name);
std::string_view CapName(CapOf cap);
std::optional<CapOf> CapFromName(std::string_view name);

// A failure that may pass by itself, so trying again later makes sense: no connection,
// a failed name lookup, a time-out, an HTTP 5xx or 429. Every other one is there to stay.
bool IsTransient(const Failure& failure);

// The failure in the plain English the log and the command line keep, for a line of
// `kind`.
std::string FailureText(const Failure& failure, TargetKind kind);

}  // namespace corvalle
