// Writes the fuzzer's input to a file in the working folder, where the loaders look.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline void WriteInput(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}
