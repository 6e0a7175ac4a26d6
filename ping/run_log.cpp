/*
 * Writes and reads the JSON Lines run log. Each RunLogWriter opens the log once, first moving it
 * to the ".1" name when it is past kRunLogRotateBytes, and Append turns a PingResult into one line
 * through RunLogLine, sent with a single append-mode write. Reading goes the other way: ReadTail
 * takes at most the last kMaxReadBytes, Entries keeps the lines that ParseRunLogLine accepts
 * through FlatJson, and ReadLastRuns picks whole runs by id, reaching into the rotated file when
 * needed. The writer's error text is read from another thread, so it sits behind a mutex.
 */
#include "run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <map>

namespace corvalle {

namespace {

// The most of a log that is read back; an older part of a larger one is skipped.
constexpr std::uintmax_t kMaxReadBytes = 64u * 1024 * 1024;

// Escapes only the quote, the backslash and bytes below 0x20. Bytes from 0x80 up pass through, so
// UTF-8 text stays as it is. Unescaped bytes are copied in runs, flushed before each escape and
// once more after the loop.
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    std::size_t plain = 0;  // start of the run of bytes that need no escape
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            }
        }
    }
    out.append(text.substr(plain));
    out += '"';
}

// Picks one to four bytes by the code point's range. Example: 0x3042 is below 0x10000, so it
// becomes 0xE3 from its top four bits, then 0x81 and 0x82 from its two six-bit groups.
void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A reader for the flat objects this log holds: string and integer values only.
class FlatJson {
public:
    explicit FlatJson(std::string_view text) : s_(text) {}

    // Accepts one object with nothing after it but spaces, tabs and carriage returns. Line feeds
    // are not skipped, since lines are split on them beforehand. A key seen twice keeps its later
    // value. Nested values, true, false and null all fail.
    bool Parse(std::map<std::string, std::string, std::less<>>& fields) {
        Skip();
        if (!Eat('{')) return false;
        Skip();
        if (Eat('}')) return AtEnd();
        for (;;) {
            std::string key, value;
            Skip();
            if (!String(key)) return false;
            Skip();
            if (!Eat(':')) return false;
            Skip();
            if (Peek() == '"') {
                if (!String(value)) return false;
            } else if (!Integer(value)) {
                return false;
            }
            fields[key] = std::move(value);
            Skip();
            if (Eat('}')) return AtEnd();
            if (!Eat(',')) return false;
        }
    }

private:
    char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    bool Eat(char c) {
        if (Peek() != c || i_ >= s_.size()) return false;
        ++i_;
        return true;
    }
    void Skip() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
    }
    bool AtEnd() {
        Skip();
        return i_ == s_.size();
    }
    bool Hex4(unsigned& value) {
        if (i_ + 4 > s_.size()) return false;
        auto [end, ec] = std::from_chars(s_.data() + i_, s_.data() + i_ + 4, value, 16);
        if (ec != std::errc() || end != s_.data() + i_ + 4) return false;
        i_ += 4;
        return true;
    }
    // Undoes the escapes and copies other bytes raw. An unknown escape or a missing closing quote
    // fails.
    bool String(std::string& out) {
        if (!Eat('"')) return false;
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            switch (s_[i_++]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp = 0;
                    if (!Hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(i_, 2) == "\\u") {
                        i_ += 2;
                        unsigned low = 0;
                        if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }
    // Keeps an optional minus and the digits after it as text, for ParseRunLogLine to convert.
    // Nothing matched, or a lone minus, fails.
    bool Integer(std::string& out) {
        std::size_t start = i_;
        if (Peek() == '-') ++i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        out = std::string(s_.substr(start, i_ - start));
        return i_ > start && out != "-";
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// The run id is the UTC time without dashes and colons, then the process id and 16 random bits as
// four hex digits. For example, process 4242 with bits 0x1a2b gives an id ending in
// T174000Z-4242-1a2b.
std::string RunId() {
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%d-%04x", static_cast<int>(::getpid()), random() & 0xFFFFu);
    std::string id = UtcTimestamp();
    std::erase(id, '-');
    std::erase(id, ':');
    return id + suffix;
}

std::string ReadTail(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return {};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return {};
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    // Past the limit only the last kMaxReadBytes are read, so the first line may start midway;
    // Entries drops it unless it parses.
    if (size > kMaxReadBytes) ::lseek(fd.get(), static_cast<off_t>(size - kMaxReadBytes), SEEK_SET);
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd.get(), buffer, sizeof buffer)) > 0 && text.size() <= kMaxReadBytes)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

std::vector<RunLogEntry> Entries(const std::filesystem::path& file) {
    std::vector<RunLogEntry> entries;
    const std::string text = ReadTail(file);
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) break;  // a line still being written
        if (auto entry = ParseRunLogLine(rest.substr(0, end))) entries.push_back(std::move(*entry));
        rest.remove_prefix(end + 1);
    }
    return entries;
}

}  // namespace

std::string UtcTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Keys go out in this fixed order. Every value is a JSON string except http_status, which is a
// bare integer. The status is written by name for StatusFromName to read back.
std::string RunLogLine(const RunLogEntry& e) {
    std::string line = "{\"time\":";
    AppendJsonString(line, e.time);
    line += ",\"run\":";
    AppendJsonString(line, e.run);
    line += ",\"via\":";
    AppendJsonString(line, e.via);
    line += ",\"status\":";
    AppendJsonString(line, StatusName(e.result.status));
    line += ",\"server\":";
    AppendJsonString(line, e.result.server);
    line += ",\"site\":";
    AppendJsonString(line, e.result.site);
    line += ",\"title\":";
    AppendJsonString(line, e.result.title);
    line += ",\"http_status\":" + std::to_string(e.result.httpStatus) + ",\"detail\":";
    AppendJsonString(line, e.result.detail);
    line += '}';
    return line;
}

// Gives nothing unless all nine keys are present, the status name is known, and http_status
// converts whole into a long, so an overflowing number fails too. Extra keys are ignored. A quoted
// number also passes, because FlatJson keeps both value kinds as text.
std::optional<RunLogEntry> ParseRunLogLine(std::string_view line) {
    std::map<std::string, std::string, std::less<>> f;
    if (!FlatJson(line).Parse(f)) return std::nullopt;
    for (const char* key : {"time", "run", "via", "status", "server", "site", "title", "http_status", "detail"})
        if (!f.contains(key)) return std::nullopt;
    std::optional<PingStatus> status = StatusFromName(f["status"]);
    long httpStatus = 0;
    const std::string& code = f["http_status"];
    auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), httpStatus);
    if (!status || ec != std::errc() || end != code.data() + code.size()) return std::nullopt;
    return RunLogEntry{f["time"], f["run"], f["via"],
                       PingResult{*status, f["server"], f["site"], f["title"], httpStatus, f["detail"]}};
}

RunLogWriter::RunLogWriter(std::string via, std::filesystem::path file)
    : file_(std::move(file)), via_(std::move(via)), run_(RunId()) {
    struct stat info {};
    // A log over kRunLogRotateBytes is renamed to the ".1" name before opening, replacing any
    // earlier file there.
    if (::stat(file_.c_str(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > kRunLogRotateBytes) {
        std::filesystem::path older = file_;
        older += ".1";
        std::rename(file_.c_str(), older.c_str());
    }
    // O_NOFOLLOW refuses a symbolic link at the path. On failure fd_ stays empty, the reason is
    // recorded, and every Append returns false.
    fd_ = UniqueFd(::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd_) SetError(std::strerror(errno));
}

std::optional<std::string> RunLogWriter::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// Keeps the first failure; later ones are dropped.
void RunLogWriter::SetError(std::string why) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = "cannot write the run log " + file_.string() + ": " + why;
}

bool RunLogWriter::Append(const PingResult& result) {
    if (!fd_) return false;
    const std::string line = RunLogLine(RunLogEntry{UtcTimestamp(), run_, via_, result}) + "\n";
    ssize_t n;
    // A write interrupted before writing anything is retried. A short or failed write is recorded
    // and not retried.
    while ((n = ::write(fd_.get(), line.data(), line.size())) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(line.size())) return true;
    SetError(n < 0 ? std::strerror(errno) : "short write");
    return false;
}

// When the current log holds fewer distinct runs than asked, the rotated file's entries go before
// its own. Run ids are ordered by first appearance, and the entries of the last `runs` ids are
// kept. Example: ids A, B, C with runs = 2 keep B and C; zero or less keeps nothing.
std::vector<RunLogEntry> ReadLastRuns(int runs, const std::filesystem::path& file) {
    std::vector<RunLogEntry> entries = Entries(file);
    auto countRuns = [](const std::vector<RunLogEntry>& list) {
        std::vector<std::string> ids;
        for (const RunLogEntry& e : list)
            if (std::find(ids.begin(), ids.end(), e.run) == ids.end()) ids.push_back(e.run);
        return ids;
    };
    if (static_cast<int>(countRuns(entries).size()) < runs) {
        std::filesystem::path older = file;
        older += ".1";
        std::vector<RunLogEntry> all = Entries(older);
        all.insert(all.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
        entries = std::move(all);
    }
    // Runs in the order they began; keep the last ones.
    std::vector<std::string> ids = countRuns(entries);
    if (runs < 0) runs = 0;
    std::vector<std::string> kept(ids.end() - std::min<std::ptrdiff_t>(runs, static_cast<std::ptrdiff_t>(ids.size())), ids.end());
    std::erase_if(entries, [&](const RunLogEntry& e) { return std::find(kept.begin(), kept.end(), e.run) == kept.end(); });
    return entries;
}

}  // namespace corvalle
