#include "run_log.h"

#include "feed_date.h"
#include "regular_file.h"
#include "codepage.h"
#include "private_url.h"
#include "json_object_text.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

namespace corvalle {

namespace {

// Written in the order people read the fields in; read by name.
using Json = nlohmann::ordered_json;

// The most of a log that is read back; an older part of a larger one is skipped.
constexpr std::uintmax_t kMaxReadBytes = 64u * 1024 * 1024;

// Adds the result's fields, in the order people read them; `server` as the line shows it.
void AddResult(JsonObjectText& object, const PingResult& r, std::string_view server) {
    object.Add("kind", KindName(r.kind));
    object.Add("status", StatusName(r.status));
    object.Add("server", server);
    object.Add("site", r.site);
    object.Add("title", r.title);
    object.Add("http_status", r.httpStatus);
    object.Add("detail", r.detail);
}

// The kind of a line and its parameters, after its detail: a failed line's stable code,
// and what an ok line tells. Only the fields a line needs are written, so an ok ping
// adds none.
void AddTypedFields(JsonObjectText& object, const PingResult& r) {
    auto text = [&](const char* key, const std::string& value) {
        if (!value.empty()) object.Add(key, value);
    };
    if (const std::optional<Failure>& f = r.failure) {
        object.Add("code", CodeName(f->code));
        if (f->step != FailureStep::Exchange) object.Add("step", StepName(f->step));
        if (f->curlCode) object.Add("curl_code", f->curlCode);
        if (f->code == FailureCode::PostTooLong || f->code == FailureCode::Cap) object.Add("cap", f->cap);
        if (f->code == FailureCode::Cap) object.Add("cap_of", CapName(f->capOf));
        text("fault_code", f->faultCode);
        text("said", f->said);
        text("location", f->location);
        text("until", f->until);
        text("key", f->key);
        text("key_location", f->keyLocation);
        text("name", f->name);
        if (f->code == FailureCode::NotXml) {
            object.Add("line", f->line);
            object.Add("column", f->column);
        }
        if (f->code == FailureCode::File) {
            const FileFailure& file = f->file;
            object.Add("path", file.path);
            object.Add("errno", file.errnum);
            object.Add("file_step", FileStepName(file.step));
            if (file.problem != FileProblem::System) object.Add("file_problem", FileProblemName(file.problem));
            if (file.limit) object.Add("limit", file.limit);
            if (file.problem == FileProblem::NotAFile) object.Add("node", NodeKindName(file.node));
            if (file.problem == FileProblem::NotValid) object.Add("format", FileFormatName(file.format));
            text("file_detail", file.detail);
            if (file.partBytes) object.Add("part_bytes", file.partBytes);
        }
    } else if (r.status == PingStatus::Ok) {
        const OkFacts& ok = r.ok;
        if (ok.note != OkNote::Said) object.Add("note", NoteName(ok.note));
        // A ping's own words are its detail, unless a fallback note follows them.
        if (ok.note == OkNote::HubTook || (ok.note == OkNote::Said && r.fallbackFrom)) text("said", ok.said);
        if (ok.note == OkNote::FeedRead || ok.note == OkNote::Submitted || ok.note == OkNote::Accepted ||
            ok.note == OkNote::Posted || ok.note == OkNote::NothingPosted)
            object.Add("count", ok.count);
        if (ok.note == OkNote::FeedRead) object.Add("hubs", ok.hubs);
        text("url", ok.url);
    }
    if (r.fallbackFrom) object.Add("fallback", CodeName(r.fallbackFrom->code));
}

// A whole line's object: the run's fields, the result (its server as shown), its typed
// fields and, after them so the shared fields keep their place, the server's hash.
void WriteEntry(std::string& out, std::string_view time, std::string_view run, std::string_view via,
                const PingResult& result, std::string_view server, std::string_view hash) {
    JsonObjectText object(out);
    object.Add("time", time);
    object.Add("run", run);
    object.Add("via", via);
    AddResult(object, result, server);
    AddTypedFields(object, result);
    if (!hash.empty()) object.Add("server_hash", hash);
    object.End();
}

// The kind and parameters AddTypedFields wrote, read back into `r` (whose status,
// HTTP status and detail are read). A line without them (an older log's) keeps its
// detail alone: nothing is guessed from its words.
void ReadTypedFields(const Json& object, PingResult& r) {
    auto text = [&](const char* key) {
        auto it = object.find(key);
        return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto number = [&](const char* key) -> long long {
        auto it = object.find(key);
        return it != object.end() && it->is_number_integer() ? it->get<long long>() : 0;
    };
    if (auto fallback = CodeFromName(text("fallback"))) {
        r.fallbackFrom = Failure{};
        r.fallbackFrom->code = *fallback;
    }
    if (r.status != PingStatus::Ok) {
        std::optional<FailureCode> code = CodeFromName(text("code"));
        if (!code) return;
        Failure f;
        f.code = *code;
        f.step = StepFromName(text("step")).value_or(FailureStep::Exchange);
        f.httpStatus = r.httpStatus;
        f.curlCode = static_cast<int>(number("curl_code"));
        f.cap = number("cap");
        f.capOf = CapFromName(text("cap_of")).value_or(CapOf::Body);
        f.faultCode = text("fault_code");
        f.said = text("said");
        f.location = text("location");
        f.until = text("until");
        f.key = text("key");
        f.keyLocation = text("key_location");
        f.name = text("name");
        f.line = static_cast<long>(number("line"));
        f.column = static_cast<long>(number("column"));
        if (f.code == FailureCode::File) {
            FileFailure& file = f.file;
            file.problem = FileProblemFromName(text("file_problem")).value_or(FileProblem::System);
            file.step = FileStepFromName(text("file_step")).value_or(FileStep::Open);
            file.path = text("path");
            file.errnum = static_cast<int>(number("errno"));
            file.limit = static_cast<std::uintmax_t>(number("limit"));
            file.node = NodeKindFromName(text("node")).value_or(NodeKind::Other);
            file.format = FileFormatFromName(text("format")).value_or(FileFormat::Json);
            file.detail = text("file_detail");
            file.partBytes = static_cast<std::uintmax_t>(number("part_bytes"));
        }
        r.failure = std::move(f);
        return;
    }
    r.ok.note = NoteFromName(text("note")).value_or(OkNote::Said);
    r.ok.said = object.contains("said") ? text("said") : r.ok.note == OkNote::Said ? r.detail : std::string();
    r.ok.count = static_cast<long>(number("count"));
    r.ok.hubs = static_cast<long>(number("hubs"));
    r.ok.url = text("url");
}

std::string RunId() {
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%d-%04x", static_cast<int>(::getpid()), random() & 0xFFFFu);
    std::string id = UtcTimestamp();
    std::erase(id, '-');
    std::erase(id, ':');
    return id + suffix;
}

// The log's last kMaxReadBytes or so; empty when there is no log.
tl::expected<std::string, FileFailure> ReadTail(const std::filesystem::path& file) {
    RegularFile opened = OpenRegularFile(file, O_RDONLY);
    if (!opened) {
        if (opened.missing()) return std::string();
        return tl::unexpected(opened.failure);
    }
    const int fd = opened.fd.get();
    struct stat info {};
    if (::fstat(fd, &info) != 0) return tl::unexpected(SystemFailure(FileStep::Read, file.string(), errno));
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > kMaxReadBytes) ::lseek(fd, static_cast<off_t>(size - kMaxReadBytes), SEEK_SET);
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0 && text.size() <= kMaxReadBytes) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return tl::unexpected(SystemFailure(FileStep::Read, file.string(), errno));
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

tl::expected<std::vector<RunLogEntry>, FileFailure> Entries(const std::filesystem::path& file) {
    auto text = ReadTail(file);
    if (!text) return tl::unexpected(std::move(text.error()));
    std::vector<RunLogEntry> entries;
    std::string_view rest = *text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) break;  // a line still being written
        if (auto entry = ParseRunLogLine(rest.substr(0, end))) entries.push_back(std::move(*entry));
        rest.remove_prefix(end + 1);
    }
    return entries;
}

// True when the file is empty or its last byte is a line feed; false when unsure, as an
// empty line costs a reader nothing and a glued one costs a line. `size` is set to the
// file's size. A file that still ends where our last line did needs no look.
bool EndsWithLineFeed(int fd, std::int64_t expectedEnd, std::int64_t& size) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    size = info.st_size;
    if (info.st_size == 0 || info.st_size == expectedEnd) return true;
    char last = 0;
    return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last == '\n';
}

}  // namespace

std::string UtcTimestamp() { return FormatUtc(std::time(nullptr)); }

std::string MaskedServer(const std::string& server, TargetKind kind) {
    return kind == TargetKind::Mastodon || kind == TargetKind::Bluesky ? server : MaskedUrl(server);
}

PingResult MaskedResult(const PingResult& result) {
    PingResult shown = result;
    shown.server = MaskedServer(result.server, result.kind);
    return shown;
}

std::string RunLogLine(const RunLogEntry& e) {
    std::string line;
    WriteEntry(line, e.time, e.run, e.via, e.result, e.result.server, e.serverHash);
    return line;
}

std::string ResultJson(const PingResult& result) {
    std::string text;
    JsonObjectText object(text);
    AddResult(object, result, result.server);
    AddTypedFields(object, result);
    object.End();
    return text;
}

std::optional<RunLogEntry> ParseRunLogLine(std::string_view line) {
    // A line written by something that did not check its bytes still reads.
    const Json object = Json::parse(ValidUtf8(line), nullptr, false);
    if (!object.is_object()) return std::nullopt;
    auto text = [&](const char* key) -> const std::string* {
        auto it = object.find(key);
        return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    const std::string *time = text("time"), *run = text("run"), *via = text("via"), *status = text("status"),
                      *server = text("server"), *site = text("site"), *title = text("title"), *detail = text("detail");
    auto code = object.find("http_status");
    if (!time || !run || !via || !status || !server || !site || !title || !detail || code == object.end() ||
        !code->is_number_integer())
        return std::nullopt;
    std::optional<PingStatus> parsed = StatusFromName(*status);
    if (!parsed) return std::nullopt;
    // Lines written before there were other kinds are pings.
    const std::string* kindName = text("kind");
    std::optional<TargetKind> kind = kindName ? KindFromName(*kindName) : TargetKind::Ping;
    if (!kind) return std::nullopt;
    RunLogEntry entry{*time, *run, *via, PingResult{*parsed, *server, *site, *title, code->get<long>(), *detail, *kind}, {}};
    ReadTypedFields(object, entry.result);
    if (const std::string* hash = text("server_hash")) entry.serverHash = *hash;
    return entry;
}

void RotateRunLog(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) <= kRunLogRotateBytes)
        return;
    std::filesystem::path older = file;
    older += ".1";
    // Only an older log is replaced: anything else there (a folder, a pipe) stays.
    struct stat old {};
    if (::lstat(older.c_str(), &old) == 0 && !S_ISREG(old.st_mode)) return;
    std::rename(file.c_str(), older.c_str());
}

RunLogWriter::RunLogWriter(std::string via, std::filesystem::path file)
    : RunLogWriter(std::move(via), file, file.parent_path() / kRunLogKeyFileName) {}

RunLogWriter::RunLogWriter(std::string via, std::filesystem::path file, const std::filesystem::path& keyFile)
    : file_(std::move(file)), via_(std::move(via)), run_(RunId()) {
    // Read as well as written: a line is appended only after looking at the last byte.
    RegularFile opened = OpenRegularFile(file_, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW);
    if (!opened) SetError("cannot write the run log: " + opened.message);
    fd_ = std::move(opened.fd);
    if (!fd_) return;
    auto key = LoadRunLogKey(keyFile, KeyUse::Create);
    if (key) key_ = std::move(*key);
    else SetError("the run log's key cannot be used, so its lines name servers without a hash: " +
                  FileFailureText(key.error()));
}

std::optional<std::string> RunLogWriter::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void RunLogWriter::SetError(std::string why) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::move(why);
}

bool RunLogWriter::Append(const PingResult& result) {
    if (!fd_) return false;
    auto [known, added] = servers_.try_emplace(result.server);
    ServerShown& server = known->second;
    if (added) {
        server.masked = MaskedServer(result.server, result.kind);
        if (key_) server.hash = key_->Hash(result.server);
    }
    // Lines of one second share their time's text.
    if (const std::time_t now = std::time(nullptr); now != timeShownAt_) {
        timeShownAt_ = now;
        timeShown_ = FormatUtc(now);
    }
    // A line cut short before (a full disk) is ended first, so this one stays whole.
    std::int64_t size = -1;
    line_.clear();
    if (!EndsWithLineFeed(fd_.get(), expectedEnd_, size)) line_ += '\n';
    WriteEntry(line_, timeShown_, run_, via_, result, server.masked, server.hash);
    line_ += '\n';
    ssize_t n;
    while ((n = ::write(fd_.get(), line_.data(), line_.size())) < 0 && errno == EINTR) {
    }
    // Another writer between the look and the write only costs the next line a look.
    expectedEnd_ = n == static_cast<ssize_t>(line_.size()) && size >= 0 ? size + n : -1;
    if (n == static_cast<ssize_t>(line_.size())) return true;
    SetError("cannot write the run log: " + file_.string() + ": " + (n < 0 ? std::strerror(errno) : "short write"));
    return false;
}

tl::expected<std::vector<RunLogEntry>, FileFailure> ReadLastRuns(int runs, const std::filesystem::path& file) {
    auto current = Entries(file);
    if (!current) return current;
    std::vector<RunLogEntry> entries = std::move(*current);
    auto countRuns = [](const std::vector<RunLogEntry>& list) {
        std::vector<std::string> ids;
        for (const RunLogEntry& e : list)
            if (std::find(ids.begin(), ids.end(), e.run) == ids.end()) ids.push_back(e.run);
        return ids;
    };
    if (static_cast<int>(countRuns(entries).size()) < runs) {
        std::filesystem::path older = file;
        older += ".1";
        auto all = Entries(older);
        if (!all) return all;
        all->insert(all->end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
        entries = std::move(*all);
    }
    // Runs in the order they began; keep the last ones.
    std::vector<std::string> ids = countRuns(entries);
    if (runs < 0) runs = 0;
    std::vector<std::string> kept(ids.end() - std::min<std::ptrdiff_t>(runs, static_cast<std::ptrdiff_t>(ids.size())), ids.end());
    std::erase_if(entries, [&](const RunLogEntry& e) { return std::find(kept.begin(), kept.end(), e.run) == kept.end(); });
    return entries;
}

}  // namespace corvalle
