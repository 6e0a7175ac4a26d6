// The blog list and its file "rssdata.dat": whole records, in list order, no header.
#pragma once

#include "bloginfo.h"
#include "file_failure.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalle {

inline constexpr const char* kBlogFileName = "rssdata.dat";
// A larger blog file (about 63,000 blogs) is refused rather than read into memory.
inline constexpr std::uintmax_t kMaxBlogFileBytes = 128u * 1024 * 1024;

enum class BlogField { Url, Title };

// Why a field of a blog cannot be stored.
struct AddRefusal {
    enum class Why {
        TooLong,      // more than 1023 bytes in Shift_JIS
        NotShiftJis,  // a character Shift_JIS has no form for
    };
    BlogField field;
    Why why;
    bool operator==(const AddRefusal&) const = default;
};
// The refusal in English, naming the field, for the command line.
std::string RefusalText(const AddRefusal& refusal);

class BlogList {
public:
    // Reads whole records; a short trailing piece is ignored. Only a missing file gives an
    // empty list: any other failure (no permission, a read error, a file over
    // kMaxBlogFileBytes) leaves the list empty and returns the failure.
    [[nodiscard]] tl::expected<void, FileFailure> Load(const std::filesystem::path& file);

    // Writes every record through a temporary file that is synced and renamed over the
    // old one (see WriteFileAtomically). On failure the old file is untouched and the
    // failure is returned. Takes no lock: writers that share a folder use UpdateBlogFile.
    tl::expected<void, FileFailure> Save(const std::filesystem::path& file) const;

    // Appends a record for CP932 `url` and `title`; refuses a field of more than 1023
    // bytes without storing anything.
    std::optional<AddRefusal> Add(std::string_view url, std::string_view title);

    // The same for text typed in UTF-8, as the window and the command line take it:
    // also refused when a character has no Shift_JIS form.
    std::optional<AddRefusal> AddTyped(std::string_view urlUtf8, std::string_view titleUtf8);

    // Removes the record at `index`; an index that names no record changes nothing.
    bool Remove(int index);

    // Replaces the site URL or the title (CP932) of the record at `index`, clearing the
    // rest of the field; a text of more than 1023 bytes is refused and changes nothing.
    // The other field keeps its bytes as they are.
    std::optional<AddRefusal> SetUrl(std::size_t index, std::string_view url);
    std::optional<AddRefusal> SetTitle(std::size_t index, std::string_view title);

    const std::vector<BLOGINFO>& records() const { return records_; }
    std::vector<BLOGINFO>& records() { return records_; }
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    std::string Url(std::size_t index) const;
    std::string Title(std::size_t index) const;

private:
    std::vector<BLOGINFO> records_;
};

// Checks a field typed in UTF-8 and converts it to CP932: refused when a character has
// no CP932 form or the result needs more than 1023 bytes.
tl::expected<std::string, AddRefusal> CheckBlogField(std::string_view utf8, BlogField field);

// True when `text` holds a control character (a TAB, a line feed ...), which no site URL
// or title typed by hand holds.
bool HasControlCharacter(std::string_view text);

}  // namespace corvalle
