// Any bytes a server sends as its answer, arriving in any pieces: the reader never
// crashes, keeps no more than its caps, and has ended once the connection has.
#include "http_response_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t step = 1 + data[0] % 64;  // the first byte sets the size of the pieces
    std::string_view answer(reinterpret_cast<const char*>(data + 1), size - 1);
    corvalle::HttpLimits limits;
    limits.maxBodyBytes = 512;
    limits.maxHeaderBytes = 1024;
    std::size_t kept = 0;
    corvalle::HttpResponseReader reader(limits, [&](std::string_view piece) {
        kept += piece.size();
        return true;
    });
    while (!answer.empty() && reader.state() == corvalle::HttpResponseReader::State::Reading) {
        reader.Feed(answer.substr(0, step));
        answer.remove_prefix(std::min(step, answer.size()));
    }
    if (reader.End() == corvalle::HttpResponseReader::State::Reading) std::abort();
    if (kept > 512) std::abort();
    (void)reader.outcome();
    return 0;
}
