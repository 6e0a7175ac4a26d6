/*
 * Keeps the blog list in memory as raw BLOGINFO records and moves them to and from the file byte
 * for byte. Load reads the file straight into the record vector, and Save copies it out and hands
 * the bytes to WriteFileAtomically. Add, SetUrl and SetTitle take CP932 text and enforce the field
 * limit, while AddTyped and CheckBlogField first convert UTF-8 to CP932. Refusals and failures are
 * returned; the index-taking accessors throw through at().
 */
#include "blog_list.h"

#include "atomic_file.h"
#include "codepage.h"
#include "fixed_field.h"

#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvalle {

namespace {
// Every path that copies text into a record field checks this limit first.
constexpr std::size_t kMaxFieldBytes = 1023;
}

std::string RefusalText(const AddRefusal& refusal) {
    const std::string field = refusal.field == BlogField::Url ? "the site URL" : "the title";
    if (refusal.why == AddRefusal::Why::TooLong) return field + " is too long: 1023 bytes in Shift_JIS at most";
    return field + " holds a character that Shift_JIS cannot show";
}

tl::expected<void, FileFailure> BlogList::Load(const std::filesystem::path& file) {
    records_.clear();
    auto unreadable = [&] { return tl::unexpected(SystemFailure(FileStep::Read, file.string(), errno)); };
    auto tooLarge = [&] { return tl::unexpected(TooLargeFailure(FileStep::Read, file.string(), kMaxBlogFileBytes)); };
    RegularFile opened = OpenRegularFile(file, O_RDONLY);
    if (!opened) {
        // Only a missing file counts as an empty list; any other open failure is returned.
        if (opened.missing()) return {};
        return tl::unexpected(std::move(opened.failure));
    }
    const UniqueFd& fd = opened.fd;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return unreadable();
    // The size fstat reports is refused before anything is allocated.
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxBlogFileBytes) return tooLarge();
    // Read straight into the records, in large reads: a list of thousands of blogs is
    // a few dozen system calls, not one per record. A file that grows meanwhile is read
    // to its end all the same; a trailing part record is ignored.
    std::vector<BLOGINFO> records(static_cast<std::size_t>(info.st_size) / sizeof(BLOGINFO) + 1);
    std::size_t filled = 0;  // bytes
    for (;;) {
        if (filled == records.size() * sizeof(BLOGINFO)) {
            // Growing doubles the buffer, but not once kMaxBlogFileBytes bytes have been read, so
            // a file that keeps growing is refused rather than followed.
            if (filled >= kMaxBlogFileBytes) return tooLarge();
            records.resize(records.size() * 2);
        }
        char* base = reinterpret_cast<char*>(records.data());
        // Each call reads at most 1 MiB, or what room is left in the buffer.
        const std::size_t want = std::min<std::size_t>(records.size() * sizeof(BLOGINFO) - filled, 1 << 20);
        const ssize_t n = ::read(fd.get(), base + filled, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unreadable();
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > kMaxBlogFileBytes) return tooLarge();
    // Integer division drops a trailing partial record: 2.5 records' bytes keep 2.
    records.resize(filled / sizeof(BLOGINFO));
    records_ = std::move(records);
    return {};
}

tl::expected<void, FileFailure> BlogList::Save(const std::filesystem::path& file) const {
    // A list that could not be read back is not written: the old file stays.
    if (records_.size() * sizeof(BLOGINFO) > kMaxBlogFileBytes)
        return tl::unexpected(TooLargeFailure(FileStep::Write, file.string(), kMaxBlogFileBytes));
    std::string bytes;
    bytes.resize(records_.size() * sizeof(BLOGINFO));
    // The copy is skipped on an empty list, whose data() may be null; the empty string is still
    // written and gives an empty file.
    if (!records_.empty()) std::memcpy(bytes.data(), records_.data(), bytes.size());
    return WriteFileAtomically(file, bytes);
}

std::optional<AddRefusal> BlogList::Add(std::string_view url, std::string_view title) {
    if (url.size() > kMaxFieldBytes) return AddRefusal{BlogField::Url, AddRefusal::Why::TooLong};
    if (title.size() > kMaxFieldBytes) return AddRefusal{BlogField::Title, AddRefusal::Why::TooLong};
    BLOGINFO record;
    // Zeroing first leaves the bytes past each field's text at zero, so two records added with the
    // same text are equal byte for byte.
    std::memset(&record, 0, sizeof record);
    SetFieldText(record.szUrl, url);
    SetFieldText(record.szTitle, title);
    records_.push_back(record);
    return std::nullopt;
}

std::optional<AddRefusal> BlogList::AddTyped(std::string_view urlUtf8, std::string_view titleUtf8) {
    auto url = CheckBlogField(urlUtf8, BlogField::Url);
    if (!url) return url.error();
    auto title = CheckBlogField(titleUtf8, BlogField::Title);
    if (!title) return title.error();
    return Add(*url, *title);
}

bool BlogList::Remove(int index) {
    // A negative or past-the-end index returns false and changes nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= records_.size()) return false;
    records_.erase(records_.begin() + index);
    return true;
}

namespace {
template <std::size_t N>
std::optional<AddRefusal> Replace(char (&field)[N], std::string_view text, BlogField name) {
    if (text.size() > kMaxFieldBytes) return AddRefusal{name, AddRefusal::Why::TooLong};
    std::memset(field, 0, N);  // nothing of the old text stays behind
    SetFieldText(field, text);
    return std::nullopt;
}
}  // namespace

std::optional<AddRefusal> BlogList::SetUrl(std::size_t index, std::string_view url) {
    // at() throws std::out_of_range for an index that names no record; this differs from Remove,
    // which returns false.
    return Replace(records_.at(index).szUrl, url, BlogField::Url);
}

std::optional<AddRefusal> BlogList::SetTitle(std::size_t index, std::string_view title) {
    return Replace(records_.at(index).szTitle, title, BlogField::Title);
}

std::string BlogList::Url(std::size_t index) const { return FieldText(records_.at(index).szUrl); }
std::string BlogList::Title(std::size_t index) const { return FieldText(records_.at(index).szTitle); }

tl::expected<std::string, AddRefusal> CheckBlogField(std::string_view utf8, BlogField field) {
    std::optional<std::string> cp932 = Utf8ToCp932(utf8);
    // The conversion is checked before the length, so text that is both too long and not
    // convertible is reported as NotShiftJis.
    if (!cp932) return tl::unexpected(AddRefusal{field, AddRefusal::Why::NotShiftJis});
    // The limit counts CP932 bytes, not UTF-8 bytes: a kana takes 3 bytes in UTF-8 but 2 in CP932.
    if (cp932->size() > kMaxFieldBytes) return tl::unexpected(AddRefusal{field, AddRefusal::Why::TooLong});
    return std::move(*cp932);
}

bool HasControlCharacter(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace corvalle
