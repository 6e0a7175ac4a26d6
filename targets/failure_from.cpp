/*
 * Turns the typed results of an HTTP exchange, a feed read and a site-page discovery into one
 * Failure record. TransferFailure passes its outcome straight to FromTransfer. FeedFailure and
 * PageFailure first pick out the cases their own layer decided, such as an HTTP status, a parse
 * fault or a wrong media type, and hand everything else to FromTransfer with the transfer fields
 * they carry. Of builds the bare record for those layer-specific cases.
 */
#include "failure_from.h"

namespace corvalle {

namespace {

// Copies the status, libcurl code, message and cap into the record, then maps the transfer error
// to a failure code. The three limits all become FailureCode::Cap and differ only in capOf, so a
// redirect loop and an oversized body read as one kind with the limit named. None is mapped like
// Transfer, so a caller with no error set still gets the Transfer code.
Failure FromTransfer(TransferError error, const std::string& message, int curlCode, std::int64_t cap, long status) {
    Failure f;
    f.httpStatus = status;
    f.curlCode = curlCode;
    f.reason = message;
    f.cap = cap;
    switch (error) {
        case TransferError::None:
        case TransferError::Transfer: f.code = FailureCode::Transfer; break;
        case TransferError::BadUrl: f.code = FailureCode::BadUrl; break;
        case TransferError::UnsafeHeader: f.code = FailureCode::UnsafeHeader; break;
        case TransferError::Connect: f.code = FailureCode::Refused; break;
        case TransferError::Resolve: f.code = FailureCode::NameNotFound; break;
        case TransferError::Timeout: f.code = FailureCode::Timeout; break;
        case TransferError::Tls: f.code = FailureCode::Tls; break;
        case TransferError::TooManyRedirects:
            f.code = FailureCode::Cap;
            f.capOf = CapOf::Redirects;
            break;
        case TransferError::HeadersTooLarge:
            f.code = FailureCode::Cap;
            f.capOf = CapOf::Headers;
            break;
        case TransferError::BodyTooLarge:
            f.code = FailureCode::Cap;
            f.capOf = CapOf::Body;
            break;
        case TransferError::Cancelled: f.code = FailureCode::Cancelled; break;
        case TransferError::SinkFailed:
        case TransferError::Setup: f.code = FailureCode::Setup; break;
    }
    return f;
}

// Only the code and httpStatus are set; every other field keeps Failure's defaults.
Failure Of(FailureCode code, long status) {
    Failure f;
    f.code = code;
    f.httpStatus = status;
    return f;
}

}  // namespace

Failure TransferFailure(const HttpOutcome& outcome) {
    return FromTransfer(outcome.error, outcome.message, outcome.curlCode, outcome.cap, outcome.status);
}

Failure FeedFailure(const FeedFetch& read) {
    // None and Transfer carry the transfer's own error and go through FromTransfer. The three
    // content errors break out of the switch and are told apart below by read.fault rather than
    // read.error.
    switch (read.error) {
        case FeedError::None:
        case FeedError::Transfer: return FromTransfer(read.transfer, read.message, read.curlCode, read.cap, read.httpStatus);
        case FeedError::HttpStatus: return Of(FailureCode::HttpStatus, read.httpStatus);
        case FeedError::NotXml:
        case FeedError::NotAFeed:
        case FeedError::UnknownEncoding: break;
    }
    // Starts as NotXml and is narrowed by the fault. A Broken or unset fault keeps NotXml and
    // records the line and column where parsing stopped, while the other faults replace the code.
    Failure f = Of(FailureCode::NotXml, read.httpStatus);
    switch (read.fault) {
        case FeedFault::None:
        case FeedFault::Broken:
            f.line = read.faultLine;
            f.column = read.faultColumn;
            break;
        case FeedFault::TooDeep:
            f.code = FailureCode::Cap;
            f.capOf = CapOf::FeedDepth;
            // Cap takes kMaxFeedDepth rather than read.cap, so the record names the depth limit.
            f.cap = static_cast<std::int64_t>(kMaxFeedDepth);
            break;
        case FeedFault::HtmlPage: f.code = FailureCode::HtmlPage; break;
        case FeedFault::NotRssOrAtom:
            f.code = FailureCode::NotAFeed;
            f.name = read.faultNamed;
            break;
        case FeedFault::Empty: f.code = FailureCode::EmptyAnswer; break;
        case FeedFault::Charset:
            f.code = FailureCode::Charset;
            f.name = read.faultNamed;
            break;
    }
    return f;
}

Failure PageFailure(const Discovery& found) {
    // None and NoFeedLink fall through with Transfer to FromTransfer, which gives the Transfer
    // code when the discovery's transfer error is None.
    switch (found.error) {
        case DiscoveryError::None:
        case DiscoveryError::NoFeedLink:
        case DiscoveryError::Transfer: break;
        case DiscoveryError::HttpStatus: return Of(FailureCode::HttpStatus, found.httpStatus);
        case DiscoveryError::NotHtml: {
            Failure f = Of(FailureCode::NotHtml, found.httpStatus);
            // The page's media type goes into name, so the failure shows what arrived in place of
            // HTML.
            f.name = found.mediaType;
            return f;
        }
    }
    return FromTransfer(found.transfer, found.message, found.curlCode, found.cap, found.httpStatus);
}

}  // namespace corvalle
