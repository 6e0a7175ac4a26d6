#include "server_list.h"

#include "atomic_file.h"
#include "codepage.h"
#include "file_lock.h"
#include "http_client.h"
#include "private_url.h"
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

tl::expected<void, FileFailure> LoadPingServers(std::vector<std::string>& servers, const std::filesystem::path& file) {
    RegularFile opened = OpenRegularFile(file, O_RDONLY);
    if (!opened) {
        if (opened.missing()) return {};
        return tl::unexpected(std::move(opened.failure));
    }
    UniqueFile in(::fdopen(opened.fd.get(), "rb"));
    if (!in) return tl::unexpected(SystemFailure(FileStep::Open, file.string(), errno));
    (void)opened.fd.release();  // the stream owns it now
    struct stat info {};
    if (::fstat(::fileno(in.get()), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > kMaxServerFileBytes)
        return tl::unexpected(TooLargeFailure(FileStep::Read, file.string(), kMaxServerFileBytes));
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
    if (std::ferror(in.get())) return tl::unexpected(SystemFailure(FileStep::Read, file.string(), errno));
    servers.insert(servers.end(), found.begin(), found.end());
    return {};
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
using ListChange = std::function<tl::expected<void, FileFailure>(std::vector<std::string>& list, bool& write)>;
tl::expected<void, FileFailure> ChangeUnderLock(const std::filesystem::path& file, const ListChange& change) {
    // Something other than a file in its place is refused before the lock would make one.
    if (const std::optional<NodeKind> node = NonRegularNode(file))
        return tl::unexpected(NotAFileFailure(FileStep::Replace, file.string(), *node));
    FileLock lock = LockReplacedFile(file);
    if (!lock) return tl::unexpected(std::move(lock.failure));
    std::vector<std::string> now;
    if (auto loaded = LoadPingServers(now, file); !loaded) return loaded;
    bool write = true;
    if (auto changed = change(now, write); !changed) return changed;
    if (!write) return {};
    // A list that names a secret (a ranking site's id, a password, a token) is the
    // owner's alone; any other keeps the mode it has.
    const bool secret = std::any_of(now.begin(), now.end(), [](const std::string& line) {
        return HasPrivatePart(Cp932ToUtf8(line));
    });
    return WriteFileAtomically(file, ServerFileBytes(now), secret ? std::optional<mode_t>(0600) : std::nullopt);
}
}  // namespace

tl::expected<void, FileFailure> SavePingServers(const std::filesystem::path& file,
                                                const std::vector<std::string>& servers,
                                                const std::vector<std::string>* expected) {
    return ChangeUnderLock(file, [&](std::vector<std::string>& now, bool&) -> tl::expected<void, FileFailure> {
        if (expected && now != *expected) return tl::unexpected(ChangedFailure(file.string()));
        now = servers;
        return {};
    });
}

tl::expected<void, FileFailure> AddPingServers(const std::filesystem::path& file, const ServerAdding& additions,
                                               ServerAdditions& result) {
    return ChangeUnderLock(file, [&](std::vector<std::string>& now, bool& write) -> tl::expected<void, FileFailure> {
        result = additions(now);
        write = !result.accepted.empty();
        now.insert(now.end(), result.accepted.begin(), result.accepted.end());
        return {};
    });
}

}  // namespace corvalle
