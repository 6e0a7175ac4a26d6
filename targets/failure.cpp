/*
 * Turns a Failure into words and into stable names. CodeName, StepName and CapName give the
 * strings scripts read, and FromName reverses each by walking a list of all values. FailureText
 * builds the English in two layers: OwnText tells the code with the fields that code fills, and
 * the step wraps it with what that exchange meant for the run. IsTransient judges from the code
 * and the HTTP status whether trying later makes sense.
 */
#include "failure.h"

#include "http_caps.h"
#include "ping_result.h"

#include <cstring>

namespace corvalle {

namespace {

// A linear search for the first value whose name equals `name`. A name that no value has gives
// nullopt.
template <typename Enum, std::size_t N>
std::optional<Enum> FromName(std::string_view name, const std::array<Enum, N>& all, std::string_view (*nameOf)(Enum)) {
    for (Enum value : all)
        if (nameOf(value) == name) return value;
    return std::nullopt;
}

// "HTTP 400: bad request: ... (what the endpoint said)", as IndexNow's answers are told.
std::string EndpointSaid(const Failure& f, std::string_view meaning) {
    // Status 400, meaning "bad request" and said "no urls" give "HTTP 400: bad request (no urls)".
    // An empty said drops the parentheses.
    return "HTTP " + std::to_string(f.httpStatus) + ": " + std::string(meaning) + (f.said.empty() ? "" : " (" + f.said + ")");
}

std::string CapText(const Failure& f) {
    // The first three caps reuse the messages from http_caps.h. FeedDepth has none, so it leaves
    // the switch: a cap of 64 reads "the feed nests elements more than 64 deep".
    switch (f.capOf) {
        case CapOf::Body: return BodyTooLargeMessage(f.cap);
        case CapOf::Headers: return HeadersTooLargeMessage(f.cap);
        case CapOf::Redirects: return TooManyRedirectsMessage(f.cap);
        case CapOf::FeedDepth: break;
    }
    return "the feed nests elements more than " + std::to_string(f.cap) + " deep";
}

// libcurl's words when it gave any, else ours.
std::string Reason(const Failure& f, const char* ours) { return f.reason.empty() ? ours : f.reason; }

// The failure itself, without what the step adds around it.
std::string OwnText(const Failure& f, TargetKind kind) {
    // Each case reads only the fields its code documents. Other fields are ignored even when they
    // are set.
    switch (f.code) {
        case FailureCode::Refused: return Reason(f, "could not connect");
        case FailureCode::NameNotFound: return Reason(f, "the host name could not be resolved");
        case FailureCode::Timeout: return Reason(f, "timed out");
        case FailureCode::Tls: return Reason(f, "the TLS connection failed");
        case FailureCode::BadUrl: return Reason(f, "the URL cannot be opened");
        case FailureCode::UnsafeHeader: return Reason(f, "a header value holds a control character");
        case FailureCode::Cap: return CapText(f);
        case FailureCode::Cancelled: return "cancelled";
        case FailureCode::Transfer: return Reason(f, "the exchange failed");
        case FailureCode::Setup: return Reason(f, "cannot start the exchange");
        case FailureCode::HttpStatus:
            // IndexNow's plain error statuses share the phrasing of its named ones. Other targets
            // give "HTTP 404", then a colon and the answer's words when there are any.
            if (kind == TargetKind::IndexNow) return EndpointSaid(f, "the endpoint refused the submission");
            return "HTTP " + std::to_string(f.httpStatus) + (f.said.empty() ? "" : ": " + f.said);
        case FailureCode::XmlRpcFault:
            // Fault code "4" with said "bad" gives "XML-RPC fault 4: bad". Either part may be
            // missing.
            return "XML-RPC fault" + (f.faultCode.empty() ? "" : " " + f.faultCode) + (f.said.empty() ? "" : ": " + f.said);
        case FailureCode::FlerrorTrue: return f.said;
        case FailureCode::NoFlerror: return "no flerror in the response";
        case FailureCode::BadFlerror: return "flerror is not a boolean: " + f.said;
        case FailureCode::NotXmlRpc: return "no XML-RPC response";
        case FailureCode::HubMoved:
            return "HTTP " + std::to_string(f.httpStatus) + ": the hub moved" + (f.location.empty() ? "" : " to " + f.location);
        case FailureCode::BadRequest: return EndpointSaid(f, "bad request: the submission is not valid");
        case FailureCode::KeyRefused:
            return EndpointSaid(f, "forbidden: the key is not valid (the key file was not found or does not hold the key)");
        case FailureCode::Unprocessable:
            return EndpointSaid(f, "unprocessable: the URLs do not belong to the host, or the key does not match the key file");
        case FailureCode::RateLimited:
            // The networks limit an account and IndexNow limits a blog, so one code reads two ways
            // by kind. `until` is put in exactly as given.
            if (kind == TargetKind::Mastodon || kind == TargetKind::Bluesky)
                return "HTTP " + std::to_string(f.httpStatus) + ": too many requests: the account waits until " + f.until +
                       (f.said.empty() ? "" : " (" + f.said + ")");
            return EndpointSaid(f, "too many requests: IndexNow waits for this blog until " + f.until);
        case FailureCode::KeyFileMissing:
            return "the key file " + f.keyLocation + " is not there (HTTP " + std::to_string(f.httpStatus) + ")";
        case FailureCode::KeyFileWrong: return "the key file " + f.keyLocation + " does not hold the key";
        case FailureCode::NotHtml: return "the page is not HTML (" + f.name + ")";
        case FailureCode::HtmlPage: return "an HTML page, not a feed";
        case FailureCode::NotAFeed: return "XML, but neither RSS nor Atom (its root is <" + f.name + ">)";
        case FailureCode::NotXml:
            return "the feed is not well-formed XML (line " + std::to_string(f.line) + ", column " + std::to_string(f.column) + ")";
        case FailureCode::EmptyAnswer: return "an empty answer, not a feed";
        case FailureCode::Charset: return "the feed is in a charset Corvalle cannot read (" + f.name + ")";
        case FailureCode::Unauthorized:
            // `name` holds the account and is added to the suggested command when it is known.
            return "HTTP " + std::to_string(f.httpStatus) +
                   ": the account's token or app password was refused; run 'corvalle-cli accounts test" +
                   (f.name.empty() ? "" : " " + f.name) + "' or authorize it again in the window" +
                   (f.said.empty() ? "" : " (" + f.said + ")");
        case FailureCode::NotJson: return "the answer is not the JSON the network's API gives";
        case FailureCode::NoCredential:
            return "no usable token or app password for the account " + f.name + (f.reason.empty() ? "" : ": " + f.reason) +
                   "; add it again with 'corvalle-cli accounts add'";
        case FailureCode::PostTooLong:
            // Here `cap` is the count the post had to fit in, not bytes as for Cap.
            return "the post does not fit in " + std::to_string(f.cap) +
                   " characters even without the title: the link or the template is too long";
        case FailureCode::File: return FileFailureText(f.file);
    }
    return {};
}

}  // namespace

// These strings are what scripts read and what CodeFromName matches. Renaming one changes both
// what is written and what is read back.
std::string_view CodeName(FailureCode code) {
    switch (code) {
        case FailureCode::Refused: return "refused";
        case FailureCode::NameNotFound: return "dns";
        case FailureCode::Timeout: return "timeout";
        case FailureCode::Tls: return "tls";
        case FailureCode::BadUrl: return "bad-url";
        case FailureCode::UnsafeHeader: return "unsafe-header";
        case FailureCode::Cap: return "cap";
        case FailureCode::Cancelled: return "cancelled";
        case FailureCode::Transfer: return "transfer";
        case FailureCode::Setup: return "setup";
        case FailureCode::HttpStatus: return "http-status";
        case FailureCode::XmlRpcFault: return "xmlrpc-fault";
        case FailureCode::FlerrorTrue: return "flerror";
        case FailureCode::NoFlerror: return "no-flerror";
        case FailureCode::BadFlerror: return "bad-flerror";
        case FailureCode::NotXmlRpc: return "not-xmlrpc";
        case FailureCode::HubMoved: return "hub-moved";
        case FailureCode::BadRequest: return "bad-request";
        case FailureCode::KeyRefused: return "key-refused";
        case FailureCode::Unprocessable: return "unprocessable";
        case FailureCode::RateLimited: return "rate-limited";
        case FailureCode::KeyFileMissing: return "key-file-missing";
        case FailureCode::KeyFileWrong: return "key-file-wrong";
        case FailureCode::NotHtml: return "not-html";
        case FailureCode::HtmlPage: return "html-page";
        case FailureCode::NotAFeed: return "not-a-feed";
        case FailureCode::NotXml: return "not-xml";
        case FailureCode::EmptyAnswer: return "empty-answer";
        case FailureCode::Charset: return "charset";
        case FailureCode::Unauthorized: return "unauthorized";
        case FailureCode::NotJson: return "not-json";
        case FailureCode::NoCredential: return "no-credential";
        case FailureCode::PostTooLong: return "post-too-long";
        case FailureCode::File: return "file";
    }
    return {};
}

// kAllFailureCodes must hold every code for each name to come back; the header checks only its
// size against the last code.
std::optional<FailureCode> CodeFromName(std::string_view name) { return FromName(name, kAllFailureCodes, &CodeName); }

// Exchange, the target's own exchange, breaks out to the empty name below. So StepFromName maps an
// empty string back to Exchange.
std::string_view StepName(FailureStep step) {
    switch (step) {
        case FailureStep::Exchange: break;
        case FailureStep::KeyFile: return "key-file";
        case FailureStep::SitePage: return "site-page";
        case FailureStep::NewsFeed: return "news-feed";
    }
    return {};
}

std::optional<FailureStep> StepFromName(std::string_view name) {
    static constexpr std::array kSteps = {FailureStep::Exchange, FailureStep::KeyFile, FailureStep::SitePage,
                                          FailureStep::NewsFeed};
    return FromName(name, kSteps, &StepName);
}

std::string_view CapName(CapOf cap) {
    switch (cap) {
        case CapOf::Body: return "body";
        case CapOf::Headers: return "headers";
        case CapOf::Redirects: return "redirects";
        case CapOf::FeedDepth: return "feed-depth";
    }
    return {};
}

std::optional<CapOf> CapFromName(std::string_view name) {
    static constexpr std::array kCaps = {CapOf::Body, CapOf::Headers, CapOf::Redirects, CapOf::FeedDepth};
    return FromName(name, kCaps, &CapName);
}

// HttpStatus with 503 is transient and with 404 is not. The status test covers every code but the
// four listed, so a KeyFileMissing whose key file answered 502 also counts as transient.
bool IsTransient(const Failure& f) {
    switch (f.code) {
        case FailureCode::Refused:
        case FailureCode::NameNotFound:
        case FailureCode::Timeout:
        case FailureCode::RateLimited: return true;
        default: return f.httpStatus == 429 || (f.httpStatus >= 500 && f.httpStatus <= 599);
    }
}

std::string FailureText(const Failure& f, TargetKind kind) {
    const std::string own = OwnText(f, kind);
    switch (f.step) {
        case FailureStep::Exchange: break;
        case FailureStep::KeyFile: {
            // A missing or wrong key file is already told in own. Any other failure of that fetch,
            // such as a time-out, is wrapped as a fetch that failed.
            const std::string why = f.code == FailureCode::KeyFileMissing || f.code == FailureCode::KeyFileWrong
                                        ? own
                                        : "the key file " + f.keyLocation + " could not be fetched (" + own + ")";
            // Key K at L, answered with 404, reads "the key file L is not there (HTTP 404):
            // publish a file holding only the key K at L; nothing was submitted".
            return why + ": publish a file holding only the key " + f.key + " at " + f.keyLocation +
                   "; nothing was submitted";
        }
        // A time-out on the site page, with no words from libcurl, reads "no feed found: timed
        // out".
        case FailureStep::SitePage: return "no feed found: " + own;
        case FailureStep::NewsFeed: return "the feed could not be read, so nothing was announced: " + own;
    }
    // The target's own exchange gets the code's text alone.
    return own;
}

}  // namespace corvalle
