// The folder the programs work in. Every file they read or write is named through it,
// so neither program depends on, or changes, its current directory.
#pragma once

#include "announce_file.h"
#include "blog_list.h"
#include "server_list.h"
#include "toolinfo.h"

#include <filesystem>
#include <string_view>
#include <utility>

namespace corvalle {

// The run log, appended to by every run ("pinglog.jsonl.1" holds the one before).
inline constexpr const char* kRunLogFileName = "pinglog.jsonl";
// The key the run log's server hashes are made with (mode 0600; run/log_key.h).
inline constexpr const char* kRunLogKeyFileName = "pinglog.key";
// Where a ping's or a page's answer is captured while it is judged.
inline constexpr const char* kScratchFileName = "TempHtml.txt";

class Folder {
public:
    explicit Folder(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path operator/(std::string_view name) const { return root_ / name; }

    std::filesystem::path blogs() const { return root_ / kBlogFileName; }
    std::filesystem::path servers() const { return root_ / kServerFileName; }
    std::filesystem::path toolInfo() const { return root_ / kToolInfoFileName; }
    std::filesystem::path announce() const { return root_ / kAnnounceFileName; }
    std::filesystem::path runLog() const { return root_ / kRunLogFileName; }
    std::filesystem::path runLogKey() const { return root_ / kRunLogKeyFileName; }
    std::filesystem::path scratch() const { return root_ / kScratchFileName; }

private:
    std::filesystem::path root_;
};

}  // namespace corvalle
