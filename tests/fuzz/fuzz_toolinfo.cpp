/*
 * Writes the fuzz input as the toolinfo file and loads it. A failed load is skipped; otherwise its
 * title, start page and message are converted from Cp932 and the start page is checked, and only a
 * crash fails.
 */
#include "codepage.h"
#include "fuzz_input_file.h"
#include "toolinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteInput(corvalle::kToolInfoFileName, data, size);
    auto loaded = corvalle::LoadToolInfo(corvalle::kToolInfoFileName);
    if (const corvalle::TOOLINFO* info = loaded ? &*loaded : nullptr) {
        corvalle::Cp932ToUtf8(corvalle::ToolInfoTitle(*info));
        corvalle::Cp932ToUtf8(corvalle::ToolInfoStartPage(*info));
        corvalle::Cp932ToUtf8(corvalle::ToolInfoMessage(*info));
        corvalle::CheckStartPage(*info);
    }
    return 0;
}
