#include "server_list.h"

#include "atomic_file.h"
#include "codepage.h"
#include "file_lock.h"
#include "http_client.h"
#include "regular_file.h"
#include "unique_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace corvalle {


namespace {
std::string_view TrimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}
}  // namespace

std::optional<std::string> LoadPingServers(std::vector<std::string>& servers, const std::filesystem::path& file) {
    RegularFile opened = OpenRegularFile(file, O_RDONLY);
    if (!opened) return opened.missing() ? std::nullopt : std::optional<std::string>(opened.message);
    UniqueFile in(::fdopen(opened.fd.get(), "rb"));
    if (!in) return file.string() + ": " + std::strerror(errno);
    (void)opened.fd.release();  // the stream owns it now
    struct stat info {};
    if (::fstat(::fileno(in.get()), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > kMaxServerFileBytes)
        return file.string() + ": larger than 1 MiB, which no server list needs; not read";
    // fgets with a 1024-byte buffer reads at most 1023 bytes, stopping after a line feed.
    char piece[1024];
    bool first = true;
    std::vector<std::string> found;
    while (std::fgets(piece, sizeof piece, in.get())) {
        std::string line;
        // A zero byte ends the piece as the stored C string would.
        for (const char* p = piece; *p; ++p)
            if (*p != '\r' && *p != '\n') line += *p;
        if (std::exchange(first, false) && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        std::string_view kept = TrimBlanks(line);
        if (kept.size() > 5) found.emplace_back(kept);
    }
    if (std::ferror(in.get())) return file.string() + ": " + std::strerror(errno);
    servers.insert(servers.end(), found.begin(), found.end());
    return std::nullopt;
}

ServerLineCheck CheckServerLine(std::string_view utf8) {
    const std::string_view line = TrimBlanks(utf8);
    auto refused = [](ServerLineError e) { return ServerLineCheck{{}, e}; };
    for (char c : line) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F) return refused(ServerLineError::NotHttpUrl);
    }
    std::optional<std::string> cp932 = Utf8ToCp932(line);
    if (!cp932) return refused(ServerLineError::NotCp932);
    const UrlParts url = ParseUrl(*cp932);
    if (!url.parsed || url.host.empty() || (url.scheme != "http" && url.scheme != "https"))
        return refused(ServerLineError::NotHttpUrl);
    if (cp932->size() > kMaxServerLineBytes) return refused(ServerLineError::TooLong);
    return ServerLineCheck{std::move(*cp932), std::nullopt};
}

std::vector<std::string> TypedLines(std::string_view utf8) {
    std::vector<std::string> lines;
    while (!utf8.empty()) {
        const std::size_t end = std::min(utf8.find_first_of("\r\n"), utf8.size());
        if (!TrimBlanks(utf8.substr(0, end)).empty()) lines.emplace_back(utf8.substr(0, end));
        utf8.remove_prefix(std::min(end + 1, utf8.size()));
    }
    return lines;
}

ServerAdditions CheckServerLines(const std::vector<std::string>& typed, const std::vector<std::string>& listed) {
    ServerAdditions result;
    for (const std::string& line : typed) {
        ServerLineCheck check = CheckServerLine(line);
        auto known = [&](const std::vector<std::string>& in) {
            return std::find(in.begin(), in.end(), check.cp932) != in.end();
        };
        if (!check.error && (known(listed) || known(result.accepted))) check.error = ServerLineError::Listed;
        if (check.error)
            result.refused.push_back({std::string(TrimBlanks(line)), *check.error});
        else
            result.accepted.push_back(std::move(check.cp932));
    }
    return result;
}

std::string ServerFileBytes(const std::vector<std::string>& servers) {
    std::string bytes;
    // The loader skips a byte-order mark at the very start of the file: a first line that
    // begins with those bytes is kept by putting an empty line (which is skipped) before it.
    if (!servers.empty() && servers.front().starts_with("\xEF\xBB\xBF")) bytes += "\r\n";
    for (const std::string& s : servers) bytes += s + "\r\n";
    return bytes;
}

namespace {
// Under the file's lock: reads the list, lets `change` change it, and writes it back
// unless `change` refused or left `write` false.
using ListChange = std::function<std::optional<ServerFileError>(std::vector<std::string>& list, bool& write)>;
std::optional<ServerFileError> ChangeUnderLock(const std::filesystem::path& file, const ListChange& change) {
    using Code = ServerFileError::Code;
    // Something other than a file in its place is refused before the lock would make one.
    if (const std::string kind = NonRegularKind(file); !kind.empty())
        return ServerFileError{Code::NotWritten, file.string() + ": " + kind + " stands where the file belongs"};
    FileLock lock = LockReplacedFile(file);
    if (!lock) return ServerFileError{Code::NotWritten, lock.error};
    std::vector<std::string> now;
    if (auto error = LoadPingServers(now, file)) return ServerFileError{Code::Unreadable, *error};
    bool write = true;
    if (auto refusal = change(now, write)) return refusal;
    if (!write) return std::nullopt;
    if (auto error = WriteFileAtomically(file, ServerFileBytes(now))) return ServerFileError{Code::NotWritten, *error};
    return std::nullopt;
}
}  // namespace

std::optional<ServerFileError> SavePingServers(const std::filesystem::path& file,
                                               const std::vector<std::string>& servers,
                                               const std::vector<std::string>* expected) {
    return ChangeUnderLock(file, [&](std::vector<std::string>& now, bool&) -> std::optional<ServerFileError> {
        if (expected && now != *expected)
            return ServerFileError{ServerFileError::Code::ChangedMeanwhile, file.string() + ": changed since it was read"};
        now = servers;
        return std::nullopt;
    });
}

std::optional<ServerFileError> AddPingServers(const std::filesystem::path& file, const ServerAdding& additions,
                                              ServerAdditions& result) {
    return ChangeUnderLock(file, [&](std::vector<std::string>& now, bool& write) -> std::optional<ServerFileError> {
        result = additions(now);
        write = !result.accepted.empty();
        now.insert(now.end(), result.accepted.begin(), result.accepted.end());
        return std::nullopt;
    });
}

}  // namespace corvalle
