/*
 * Parses an HTTP/1.x response incrementally. Feed appends bytes to a buffer and runs Step until it
 * needs more, then drops what was consumed. End settles a response cut short by the peer's close.
 * Step moves through phases: status line, headers (an interim 1xx loops back to a status line),
 * then a body sized by Content-Length, read until the close, or sent in chunks (size line, data,
 * empty line, then trailers). Head and trailer lines count against maxHeaderBytes in TakeLine, and
 * body bytes go through BodyPassage, which enforces the body cap and the sink's refusal. Once the
 * state leaves Reading, Feed and End return it unchanged and outcome() reports it.
 */
#include "http_response_reader.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace corvalle {

namespace {

constexpr std::string_view kMalformedChunk = "Malformed encoding found in chunked-encoding";

bool NameIs(std::string_view line, std::string_view name) {
    // The name must be followed directly by ':'. OR-ing 0x20 folds ASCII upper case into lower
    // case, which is enough for names made of letters and hyphens.
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    return std::equal(name.begin(), name.end(), line.begin(),
                      [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool ContainsChunked(std::string_view value) {
    std::string lower(value);
    for (char& c : lower) c = static_cast<char>(c | 0x20);
    // A plain substring test, so a list such as "gzip, chunked" counts as chunked.
    return lower.find("chunked") != std::string::npos;
}

}  // namespace

HttpResponseReader::State HttpResponseReader::Feed(std::string_view bytes) {
    if (state_ != State::Reading) return state_;
    // Every byte fed while reading counts, including those of interim answers and chunk framing.
    received_ += static_cast<std::int64_t>(bytes.size());
    buffer_.append(bytes);
    while (state_ == State::Reading && Step()) {
    }
    // Drop what was read, so a long answer never piles up here.
    if (at_ > 0) {
        buffer_.erase(0, at_);
        at_ = 0;
    }
    return state_;
}

HttpResponseReader::State HttpResponseReader::End() {
    if (state_ != State::Reading) return state_;
    // No byte at all was fed before the close.
    if (!began()) {
        Fail(TransferError::Transfer, "Empty reply from server");
    } else if (phase_ == Phase::Body && remaining_ < 0) {
        Complete();
    } else if (phase_ == Phase::Body) {
        Fail(TransferError::Transfer, "transfer closed with " + std::to_string(remaining_) + " bytes remaining to read");
    } else if (phase_ == Phase::Headers) {
        Complete();  // as libcurl takes it: the answer so far, with no body
    } else if (phase_ == Phase::StatusLine) {
        Fail(TransferError::Transfer, "the connection closed before the response headers ended");
    } else {
        Fail(TransferError::Transfer, "transfer closed with outstanding read data remaining");
    }
    return state_;
}

HttpOutcome HttpResponseReader::outcome() const {
    if (state_ == State::Complete) return HttpOutcome{TransferError::None, status_, {}, contentType_};
    // A failed read carries the error and message given to Fail and the last status read, if any.
    return HttpOutcome::Failure(error_, message_, status_);
}

void HttpResponseReader::Fail(TransferError error, std::string message) {
    state_ = State::Failed;
    error_ = error;
    message_ = std::move(message);
}

void HttpResponseReader::Complete() {
    state_ = State::Complete;
    phase_ = Phase::Done;
}

// A line of the head, the trailers or a chunk size, without its line end. Head and
// trailer lines count against the header cap as they arrive, so a line that never ends
// cannot grow past it either.
bool HttpResponseReader::TakeLine(std::string_view& line) {
    // Chunk size and chunk end lines are not added to headerBytes_; each is only checked alone
    // against the same cap.
    const bool counted = phase_ == Phase::StatusLine || phase_ == Phase::Headers || phase_ == Phase::Trailers;
    const std::size_t end = buffer_.find('\n', at_);
    const std::size_t length = (end == std::string::npos ? buffer_.size() : end + 1) - at_;
    const std::int64_t cap = limits_.maxHeaderBytes;
    // The check counts an unfinished line too, so a line that never ends still fails. With a cap
    // of 65536 and 65000 bytes already counted, 600 more bytes fail even before their '\n'
    // arrives.
    if ((counted && headerBytes_ + static_cast<std::int64_t>(length) > cap) || (!counted && static_cast<std::int64_t>(length) > cap)) {
        if (counted)
            Fail(TransferError::HeadersTooLarge, HeadersTooLargeMessage(cap));
        else
            Fail(TransferError::Transfer, std::string(kMalformedChunk));
        return false;
    }
    if (end == std::string::npos) return false;
    if (counted) headerBytes_ += static_cast<std::int64_t>(length);
    line = std::string_view(buffer_).substr(at_, end - at_);
    // Stripping a trailing CR lets both CRLF and a bare LF end a line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at_ = end + 1;
    return true;
}

// "HTTP/1.x NNN reason" or "HTTP/2 NNN", the reason optional, read as libcurl reads it.
bool HttpResponseReader::StatusLine(std::string_view line) {
    // Step has already checked that the line starts with "HTTP/".
    line.remove_prefix(5);
    auto digit = [&](std::size_t at) { return at < line.size() && line[at] >= '0' && line[at] <= '9'; };
    if (!digit(0)) {
        Fail(TransferError::Transfer, "Unsupported HTTP version in response");
        return false;
    }
    const int major = line[0] - '0';
    const bool dotted = line.size() > 2 && line[1] == '.' && digit(2);
    const int minor = dotted ? line[2] - '0' : 0;
    // Only 1.0, 1.1 and an undotted 2 pass. "HTTP/1.2" fails as "(1.2)", and "HTTP/3" fails as
    // "(3.0)".
    if (!((major == 1 && dotted && minor <= 1) || (major == 2 && !dotted))) {
        Fail(TransferError::Transfer, "Unsupported HTTP version (" + std::to_string(major) + "." + std::to_string(minor) +
                                          ") in response");
        return false;
    }
    line.remove_prefix(dotted ? 3 : 1);
    // After the version comes a space, exactly three digits, and then either the end or a space. "
    // 200 OK" gives 200, and " 2000" fails.
    if (line.size() < 4 || line[0] != ' ' || !digit(1) || !digit(2) || !digit(3) || (line.size() > 4 && line[4] != ' ')) {
        Fail(TransferError::Transfer, "Unsupported response code in HTTP response");
        return false;
    }
    status_ = (line[1] - '0') * 100 + (line[2] - '0') * 10 + (line[3] - '0');
    // Per-response fields start over, so an interim answer's headers do not carry into the final
    // one. headerBytes_ is not reset, so interim heads count toward the cap.
    contentType_.clear();
    chunked_ = false;
    remaining_ = -1;
    phase_ = Phase::Headers;
    return true;
}

bool HttpResponseReader::Header(std::string_view line) {
    // Step passes only non-empty lines here, so front() is valid.
    if (line.front() == ' ' || line.front() == '\t') return true;  // a folded continuation
    // With no colon, find returns npos and npos + 1 wraps to 0, so the value is the whole line;
    // NameIs then matches no name anyway.
    const std::string_view value = Trim(line.substr(std::min(line.size(), line.find(':') + 1)));
    if (NameIs(line, "Content-Type")) {
        contentType_ = std::string(value);
    } else if (NameIs(line, "Transfer-Encoding")) {
        // Once any Transfer-Encoding header names chunked, the body stays chunked.
        chunked_ = chunked_ || ContainsChunked(value);
    } else if (NameIs(line, "Content-Length")) {
        // Its leading digits count, as libcurl counts them; no digits at all is an error.
        std::int64_t length = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        // Only the leading digits count: "12abc" gives 12. A value too large becomes the largest
        // int64 and then trips the cap; a value with no digits, or a negative one, fails. A later
        // Content-Length replaces an earlier one.
        if (error == std::errc::result_out_of_range) {
            length = std::numeric_limits<std::int64_t>::max();
        } else if (error != std::errc() || length < 0) {
            Fail(TransferError::Transfer, "Invalid Content-Length: " + std::string(value));
            return false;
        }
        remaining_ = length;
    }
    return true;
}

void HttpResponseReader::StartBody() {
    // 204 and 304 answers have no body, whatever their headers say. A chunked body ignores
    // Content-Length.
    if (status_ == 204 || status_ == 304) return Complete();
    if (chunked_) {
        phase_ = Phase::ChunkSize;
        return;
    }
    // A body whose announced length is past the cap fails before any byte is passed on. With no
    // length, remaining_ stays -1 and the body runs until the close.
    if (remaining_ > limits_.maxBodyBytes) return Fail(TransferError::BodyTooLarge, BodyTooLargeMessage(limits_.maxBodyBytes));
    if (remaining_ == 0) return Complete();
    phase_ = Phase::Body;
}

bool HttpResponseReader::Deliver(std::string_view data) {
    switch (body_.Pass(data)) {
        case BodyPassage::Result::Taken: return true;
        case BodyPassage::Result::OverCap: Fail(TransferError::BodyTooLarge, BodyTooLargeMessage(limits_.maxBodyBytes)); break;
        case BodyPassage::Result::Refused: Fail(TransferError::SinkFailed, kSinkFailedMessage); break;
    }
    return false;
}

bool HttpResponseReader::Step() {
    std::string_view line;
    switch (phase_) {
        case Phase::StatusLine: {
            // Fewer than five bytes may be buffered: "HTTP/" starts with a partial prefix such as
            // "HT" (or an empty one), so the check waits instead of failing, and TakeLine then
            // returns false for lack of a newline.
            const std::string_view start = std::string_view(buffer_).substr(at_, 5);
            if (!std::string_view("HTTP/").starts_with(start)) {
                Fail(TransferError::Transfer, "Received HTTP/0.9 when not allowed");
                return false;
            }
            if (!TakeLine(line)) return false;
            return StatusLine(line);
        }
        case Phase::Headers:
            if (!TakeLine(line)) return false;
            if (!line.empty()) return Header(line);
            // 101 is excluded because after it no further status line follows, so its body phase
            // begins at once.
            if (status_ >= 100 && status_ < 200 && status_ != 101)
                phase_ = Phase::StatusLine;  // an interim answer: the real one follows
            else
                StartBody();
            return true;
        case Phase::Body:
        case Phase::ChunkData: {
            const std::size_t available = buffer_.size() - at_;
            if (available == 0) return false;
            // A bounded body or chunk takes at most what remains; a body read until the close
            // takes everything buffered.
            const std::size_t take = remaining_ < 0 ? available : std::min(available, static_cast<std::size_t>(remaining_));
            if (!Deliver(std::string_view(buffer_).substr(at_, take))) return false;
            at_ += take;
            if (remaining_ >= 0) remaining_ -= static_cast<std::int64_t>(take);
            if (remaining_ == 0) {
                // A body read until the close never reaches 0 here, so only End completes it.
                if (phase_ == Phase::Body) Complete();
                else phase_ = Phase::ChunkEnd;
            }
            return true;
        }
        case Phase::ChunkSize: {
            if (!TakeLine(line)) return false;
            std::uint64_t size = 0;
            // The size ends at ';' (extensions), a space or a tab. "1a;ext=x" gives 26. Capping
            // the digits at 15 hex keeps the size below 2^60, so the cast to int64 stays positive.
            const std::size_t digits = std::min(line.find_first_of("; \t"), line.size());
            auto [end, error] = std::from_chars(line.data(), line.data() + digits, size, 16);
            if (digits == 0 || digits > 15 || error != std::errc() || end != line.data() + digits) {
                Fail(TransferError::Transfer, std::string(kMalformedChunk));
                return false;
            }
            remaining_ = static_cast<std::int64_t>(size);
            phase_ = size == 0 ? Phase::Trailers : Phase::ChunkData;
            return true;
        }
        case Phase::ChunkEnd:
            if (!TakeLine(line)) return false;
            // After a chunk's data only an empty line may follow.
            if (!line.empty()) {
                Fail(TransferError::Transfer, std::string(kMalformedChunk));
                return false;
            }
            phase_ = Phase::ChunkSize;
            return true;
        case Phase::Trailers:
            if (!TakeLine(line)) return false;
            // Trailer lines are counted against the header cap but otherwise ignored; the empty
            // line ends the response.
            if (line.empty()) Complete();
            return true;
        case Phase::Done: return false;
    }
    return false;
}

}  // namespace corvalle
