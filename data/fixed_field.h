// Reading and writing zero-terminated strings inside fixed-size record fields.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace corvalle {

// The text up to the terminator, or the whole field when it has none.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
    const void* end = std::memchr(field, 0, N);
    return std::string(field, end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : N);
}

// Copies `text` and its terminator; the caller has checked that it fits.
template <std::size_t N>
void SetFieldText(char (&field)[N], std::string_view text) {
    static_assert(N > 0);
    std::size_t n = text.size() < N ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace corvalle
