#include "server_list.h"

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

std::vector<std::string> g_pingServers;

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

}  // namespace corvalle
