// Any answer a ping server sends, judged and shown: never a crash.
#include "codepage.h"
#include "ping_verdict.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    corvalle::JudgePingResponse(200, body);
    corvalle::Cp932ToUtf8(body);
    return 0;
}
