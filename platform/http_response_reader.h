// Reads an HTTP/1.x response as its bytes arrive, within the caps of HttpLimits: the
// status line, header lines (interim 1xx answers skipped), and a body sized by
// Content-Length, sent in chunks (trailers counted with the headers) or ended by the
// close. The body is passed on as sent; nothing is decoded.
#pragma once

#include "http_caps.h"
#include "http_client.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvalle {

class HttpResponseReader {
public:
    HttpResponseReader(const HttpLimits& limits, BodySink sink)
        : limits_(limits), body_(limits.maxBodyBytes, std::move(sink)) {}

    enum class State { Reading, Complete, Failed };
    State Feed(std::string_view bytes);
    State End();  // the peer closed its side
    State state() const { return state_; }

    // Once Complete or Failed: what the exchange ended with.
    HttpOutcome outcome() const;
    long status() const { return status_; }  // of the answer read so far; 0 before one
    std::int64_t bytesReceived() const { return received_; }
    bool began() const { return received_ > 0; }

private:
    enum class Phase { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };
    bool Step();  // consumes what it can; false when it needs more bytes or has ended
    bool TakeLine(std::string_view& line);
    bool StatusLine(std::string_view line);
    bool Header(std::string_view line);
    void StartBody();
    bool Deliver(std::string_view data);
    void Fail(TransferError error, std::string message);
    void Complete();

    const HttpLimits limits_;
    BodyPassage body_;
    State state_ = State::Reading;
    Phase phase_ = Phase::StatusLine;
    std::string buffer_;
    std::size_t at_ = 0;  // first unread byte of buffer_
    std::int64_t received_ = 0;
    std::int64_t headerBytes_ = 0;
    std::int64_t remaining_ = -1;  // of the body or the current chunk; -1: until the close
    bool chunked_ = false;
    long status_ = 0;
    std::string contentType_;
    TransferError error_ = TransferError::None;
    std::string message_;
};

}  // namespace corvalle
