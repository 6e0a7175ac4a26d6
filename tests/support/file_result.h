// The English a file operation's failure prints, or nothing when it succeeded: for tests
// that look at what a failure says.
#pragma once

#include "file_failure.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>

namespace corvalle::test {

template <typename T>
std::optional<std::string> Why(const tl::expected<T, FileFailure>& result) {
    if (result) return std::nullopt;
    return FileFailureText(result.error());
}

}  // namespace corvalle::test
