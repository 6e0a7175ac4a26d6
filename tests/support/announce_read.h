// Reads "announce.json" into a document a test goes on using, for
// ASSERT_TRUE(test::ReadAnnounce(...)), which then prints the problem.
#pragma once

#include "announce_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace corvalle::test {

// `announce` holds nothing when `file` cannot be read.
inline ::testing::AssertionResult ReadAnnounce(const std::filesystem::path& file, AnnounceFile& announce) {
    auto read = AnnounceFile::Read(file);
    announce = read ? std::move(*read) : AnnounceFile{};
    if (!read) return ::testing::AssertionFailure() << read.error().message;
    return ::testing::AssertionSuccess();
}

}  // namespace corvalle::test
