#include "server_list.h"

#include "atomic_file.h"
#include "codepage.h"
#include "file_lock.h"
#include "http_client.h"
#include "regular_file.h"
#include "unique_file.h"

#include <fcntl.h>
#include <sys/stat.h>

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

std::string ServerFileBytes(const std::vector<std::string>& servers) {
    std::string bytes;
    // The loader skips a byte-order mark at the very start of the file: a first line that
    // begins with those bytes is kept by putting an empty line (which is skipped) before it.
    if (!servers.empty() && servers.front().starts_with("\xEF\xBB\xBF")) bytes += "\r\n";
    for (const std::string& s : servers) bytes += s + "\r\n";
    return bytes;
}

tl::expected<void, FileFailure> SavePingServers(const std::filesystem::path& file,
                                                const std::vector<std::string>& servers,
                                                const std::vector<std::string>* expected) {
    // Something other than a file in its place is refused before the lock would make one.
    if (const std::optional<NodeKind> node = NonRegularNode(file))
        return tl::unexpected(NotAFileFailure(FileStep::Replace, file.string(), *node));
    FileLock lock = LockReplacedFile(file);
    if (!lock) return tl::unexpected(std::move(lock.failure));
    std::vector<std::string> now;
    if (auto loaded = LoadPingServers(now, file); !loaded) return loaded;
    if (expected && now != *expected) return tl::unexpected(ChangedFailure(file.string()));
    return WriteFileAtomically(file, ServerFileBytes(servers));
}

}  // namespace corvalle
