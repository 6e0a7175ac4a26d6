// The floor for 'corvalle-cli ping --wait 0 -q': the work such a run cannot do without,
// with the same libraries, and nothing around it. In FOLDER it reads rssdata.dat (each
// blog's URL and title through iconv, CP932 to UTF-8), ping.txt, and announce.json once
// with nlohmann::json (an empty object when there is none); then it sends each blog to
// every server at once over one curl multi handle, a fresh connection per exchange, with
// the request bytes corvalle-cli sends (weblogUpdates.extendedPing when the blog's entry
// names a feed, weblogUpdates.ping otherwise or after a refusal), judges each answer with
// one expat parser reset for each, and appends one JSON line per exchange to LOG. It
// prints only the exchanges that were not ok.
//
// Left out, as not needed to send and judge: the folder lock, looking for feeds, WebSub
// and IndexNow, writing announce.json back, response headers, progress and summary. Its
// steps are functions kept out of line, so that a profile shows each.
// Usage: floor_client FOLDER LOG
#include <curl/curl.h>
#include <expat.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// A record of rssdata.dat holds two fixed fields of kField bytes (site URL, then title) and 64
// bytes that are skipped: 2 * 1024 + 64 = 2112 bytes per record.
constexpr std::size_t kField = 1024, kRecord = 2 * kField + 64;
// Sent as the User-Agent line of every exchange.
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; ja-JP; rv:1.7.5) Gecko/20041108 Firefox/1.0";
// Collect refuses an answer that would grow past 8 MiB, which ends that transfer with a write
// error.
constexpr std::size_t kMaxBody = 8 * 1024 * 1024;

// The whole file, in as few reads as it takes; empty when it cannot be read.
std::string ReadFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    // The size from fstat sets how much is read. If fstat fails, the text stays empty. A file that
    // shrinks in the meantime ends at the short read, and one that grows is cut at the old size.
    struct stat info {};
    if (::fstat(fd, &info) == 0) text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    for (ssize_t n; got < text.size() && (n = ::read(fd, text.data() + got, text.size() - got)) > 0;)
        got += static_cast<std::size_t>(n);
    text.resize(got);
    ::close(fd);
    return text;
}

// CP932 to UTF-8 through one iconv descriptor; a byte it cannot take becomes U+FFFD.
class ToUtf8 {
public:
    ToUtf8() : cd_(iconv_open("UTF-8", "CP932")) {}
    ~ToUtf8() { iconv_close(cd_); }
    ToUtf8(const ToUtf8&) = delete;
    ToUtf8& operator=(const ToUtf8&) = delete;

    std::string operator()(std::string_view in) const {
        std::string out;
        // Resets the descriptor's shift state, so an earlier call's input cannot affect this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        auto* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buffer[4096];
        while (left > 0) {
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t rc = iconv(cd_, &src, &left, &dst, &room);
            const int error = errno;
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            // E2BIG only means the 4096-byte buffer is full, so the loop drains it and goes on.
            // Any other failure (an invalid or cut sequence) skips one input byte and resets the
            // descriptor before continuing.
            if (rc != static_cast<std::size_t>(-1) || error == E2BIG) continue;
            out += "\xEF\xBF\xBD";
            ++src;
            --left;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

// A zero-terminated field of a record.
std::string_view Field(const char* at) { return {at, strnlen(at, kField)}; }

// Escapes only &, < and >; quotes can stay as they are in element text.
std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// The title as it goes into a classic ping: form-encoded UTF-8.
std::string FormEncode(std::string_view text) {
    // Letters, digits and _ . - + stay as they are, a space becomes '+', and every other byte
    // becomes %XX in upper-case hex. For example, "a b&" gives "a+b%26".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_' || b == '.' ||
            b == '-' || b == '+') {
            out += c;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

constexpr const char* kCallHead = "<?xml version=\"1.0\"?>\r\n<methodCall>\r\n<methodName>";
constexpr const char* kParam = "<param><value><string>";
constexpr const char* kParamEnd = "</string></value></param>\r\n";
constexpr const char* kCallEnd = "</params>\r\n</methodCall>\r\n";

// The classic ping carries the form-encoded title unescaped, since FormEncode leaves only letters,
// digits, _ . - + and %. The site URL is XML-escaped.
std::string PingBody(const std::string& encodedTitle, const std::string& siteUtf8) {
    return std::string(kCallHead) + "weblogUpdates.ping</methodName>\r\n<params>\r\n" + kParam + encodedTitle + kParamEnd +
           kParam + XmlEscape(siteUtf8) + kParamEnd + kCallEnd;
}

// Four strings, each XML-escaped: the title, the site URL twice, then the feed.
std::string ExtendedPingBody(const std::string& titleUtf8, const std::string& siteUtf8, const std::string& feed) {
    std::string body = std::string(kCallHead) + "weblogUpdates.extendedPing</methodName>\r\n<params>\r\n";
    for (const std::string* value : {&titleUtf8, &siteUtf8, &siteUtf8, &feed})
        body += kParam + XmlEscape(*value) + kParamEnd;
    return body + kCallEnd;
}

struct Server {
    std::string url;   // as ping.txt has it
    std::string name;  // in UTF-8, for the log
    // Read from the URL by curl's parser and sent as an explicit Host line; it stays empty when
    // the URL does not parse.
    std::string host;
};

struct Blog {
    std::string site;  // CP932, as the Referer line sends it
    // feed is empty unless the blog's announce.json entry names one, and an empty feed always
    // means the classic ping.
    std::string siteUtf8, titleUtf8, encodedTitle, feed;
};

// The answer's verdict: the first flerror and message, and whether it is a fault.
struct Verdict {
    // Counts open elements, so only the root element can mark the document as a methodResponse.
    int depth = 0;
    bool response = false, fault = false, inName = false;
    // text holds only the character data since the last tag of either kind, so what reaches an End
    // is the innermost element's own text. member is the name of the struct member being read.
    std::string text, member, flerror, message, faultCode, faultString;
    // Tells a present but empty flerror apart from a missing one.
    bool haveFlerror = false;

    static void Start(void* self, const XML_Char* name, const XML_Char**) {
        auto* v = static_cast<Verdict*>(self);
        const std::string_view element = name;
        if (v->depth++ == 0 && element == "methodResponse") v->response = true;
        if (element == "fault") v->fault = true;
        // A new member forgets the previous name, so no value is credited to the member before it.
        if (element == "member") v->member.clear();
        v->text.clear();
    }
    static void End(void* self, const XML_Char* name) {
        auto* v = static_cast<Verdict*>(self);
        const std::string_view element = name;
        --v->depth;
        // For <value><boolean>0</boolean></value>, the boolean end records "0". The value end that
        // follows comes with text already cleared, finds the field set, and leaves it alone.
        if (element == "name") {
            v->member = v->text;
        } else if (element != "member" && element != "struct" && element != "param" && element != "params") {
            if (v->member == "flerror" && !v->haveFlerror) {
                v->flerror = v->text;
                v->haveFlerror = true;
            } else if (v->member == "message" && v->message.empty()) {
                v->message = v->text;
            } else if (v->member == "faultCode" && v->faultCode.empty()) {
                v->faultCode = v->text;
            } else if (v->member == "faultString" && v->faultString.empty()) {
                v->faultString = v->text;
            }
        }
        v->text.clear();
    }
    static void Text(void* self, const XML_Char* s, int len) {
        static_cast<Verdict*>(self)->text.append(s, static_cast<std::size_t>(len));
    }
};

// An all-blank string is emptied by the first erase; the second then erases from npos + 1, which
// wraps to 0, on an empty string.
std::string Trim(std::string s) {
    s.erase(0, s.find_first_not_of(" \t\r\n"));
    s.erase(s.find_last_not_of(" \t\r\n") + 1);
    return s;
}

struct Judged {
    const char* status;
    std::string detail;
};

[[gnu::noinline]] Judged Judge(XML_Parser parser, long http, const std::string& body) {
    // A status outside 2xx fails before the body is looked at: 503 gives "HTTP 503".
    if (http < 200 || http > 299) return {"fault", "HTTP " + std::to_string(http)};
    Verdict v;
    // One parser serves every exchange. Resetting it also clears its user data and handlers, so
    // they are set again after each reset.
    XML_ParserReset(parser, nullptr);
    XML_SetUserData(parser, &v);
    XML_SetElementHandler(parser, &Verdict::Start, &Verdict::End);
    XML_SetCharacterDataHandler(parser, &Verdict::Text);
    // The whole body is parsed in one final call. Malformed XML and a root other than
    // methodResponse both count as no response.
    if (XML_Parse(parser, body.data(), static_cast<int>(body.size()), XML_TRUE) != XML_STATUS_OK || !v.response)
        return {"fault", "no XML-RPC response"};
    // A fault counts before any flerror. Code and string are each left out when empty: code 4 with
    // string "bad" gives "XML-RPC fault 4: bad".
    if (v.fault) {
        const std::string code = Trim(v.faultCode), text = Trim(v.faultString);
        return {"fault", "XML-RPC fault" + (code.empty() ? "" : " " + code) + (text.empty() ? "" : ": " + text)};
    }
    if (!v.haveFlerror) return {"fault", "no flerror in the response"};
    const std::string flag = Trim(v.flerror);
    // Only 0/false and 1/true, after trimming, are taken as the flag; anything else, such as
    // "yes", is a fault of its own.
    if (flag == "0" || flag == "false") return {"ok", Trim(v.message)};
    if (flag == "1" || flag == "true") return {"fault", Trim(v.message)};
    return {"fault", "flerror is not a boolean: " + flag};
}

// UTC to the second with a Z suffix; it is used for each log line and for the run's name.
std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// One server's exchange for the blog in hand.
struct Exchange {
    CURL* easy = nullptr;
    // Rebuilt by each Start and freed at the end of main. The easy handle keeps a pointer to the
    // list, so the list must outlive the transfer.
    curl_slist* headers = nullptr;
    // libcurl's POSTFIELDS does not copy, so body must stay unchanged while its transfer runs.
    std::string body, answer;
    // Which request the exchange carries. A refused extended one is restarted as classic with this
    // set false.
    bool extended = false;
    // CURLOPT_ERRORBUFFER writes here. Start clears it, so an earlier exchange's message never
    // shows.
    char error[CURL_ERROR_SIZE] = {};
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* self) {
    auto* e = static_cast<Exchange*>(self);
    // Returning 0 rather than the size given makes libcurl end the transfer with a write error.
    if (e->answer.size() + size * count > kMaxBody) return 0;
    e->answer.append(data, size * count);
    return size * count;
}

// Reuses the exchange's easy handle, which must already be out of the multi handle; main removes
// it before judging.
[[gnu::noinline]] void Start(CURLM* multi, Exchange& e, const Server& server, const Blog& blog, bool extended) {
    curl_slist_free_all(e.headers);
    e.headers = nullptr;
    // Host is taken from the parsed URL, and Referer carries the site's CP932 bytes. An empty
    // Expect line stops libcurl from waiting on 100-continue before the body.
    for (const std::string& line : {"Host: " + server.host, std::string("User-Agent: ") + kUserAgent,
                                    std::string("Accept: text/xml"),
                                    std::string("Accept-Charset: Shift_JIS,utf-8;q=0.7,*;q=0.7"),
                                    std::string("Content-type: text/xml"), "Referer: " + blog.site, std::string("Expect:")})
        e.headers = curl_slist_append(e.headers, line.c_str());
    e.extended = extended;
    e.body = extended ? ExtendedPingBody(blog.titleUtf8, blog.siteUtf8, blog.feed) : PingBody(blog.encodedTitle, blog.siteUtf8);
    e.answer.clear();
    e.error[0] = '\0';
    curl_easy_setopt(e.easy, CURLOPT_HTTPHEADER, e.headers);
    curl_easy_setopt(e.easy, CURLOPT_POSTFIELDS, e.body.data());
    curl_easy_setopt(e.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(e.body.size()));
    curl_multi_add_handle(multi, e.easy);
}

// The blog of the record at `record`, or false when it is not sent: no site URL, or one
// an earlier blog has. Its feed is the one its announce.json entry names, if any.
[[gnu::noinline]] bool ReadBlog(const char* record, const ToUtf8& toUtf8, std::unordered_set<std::string>& sent,
                                const nlohmann::json* entries, Blog& blog) {
    blog.site = Field(record);
    blog.siteUtf8 = toUtf8(blog.site);
    // A site that converts to empty, or whose UTF-8 form is already in `sent`, is skipped. The set
    // grows only here, so the first record with a given URL wins.
    if (blog.siteUtf8.empty() || !sent.insert(blog.siteUtf8).second) return false;
    blog.titleUtf8 = toUtf8(Field(record + kField));
    blog.encodedTitle = FormEncode(blog.titleUtf8);
    if (entries) {
        const auto entry = entries->find(blog.siteUtf8);
        // A feed is taken only from an object entry whose feed_source is not "none"; a missing
        // feed key leaves it empty.
        if (entry != entries->end() && entry->is_object() && entry->value("feed_source", "") != "none")
            blog.feed = entry->value("feed", "");
    }
    return true;
}

// One exchange's line of the log, appended whole.
[[gnu::noinline]] bool AppendLine(int log, nlohmann::ordered_json& line, const std::string& run, const char* kind,
                                  const Judged& judged, const Server& server, const Blog& blog, long http) {
    // The same ordered object is reused, and its keys are overwritten in this fixed order, so
    // every line has the same keys in the same order.
    line["time"] = UtcNow();
    line["run"] = run;
    line["via"] = "cli";
    line["kind"] = kind;
    line["status"] = judged.status;
    line["server"] = server.name;
    line["site"] = blog.siteUtf8;
    line["title"] = blog.titleUtf8;
    line["http_status"] = http;
    line["detail"] = judged.detail;
    // A compact dump that replaces invalid UTF-8 instead of throwing, written in one O_APPEND
    // write; a short write counts as failure.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return ::write(log, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: floor_client FOLDER LOG\n", stderr);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const ToUtf8 toUtf8;
    curl_global_init(CURL_GLOBAL_DEFAULT);

    // Parsing with exceptions off yields a discarded value for bad or empty text, and that value
    // is not an object.
    const nlohmann::json announce = [&] {
        const std::string text = ReadFile(folder + "announce.json");
        nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
        return parsed.is_object() ? parsed : nlohmann::json::object();  // missing or unreadable: no entries
    }();
    const auto settings = announce.find("settings");
    bool extendedPing = true;
    // ping.extended is true when absent, and it is only looked for inside a settings object.
    if (settings != announce.end() && settings->is_object()) extendedPing = settings->value("ping.extended", true);
    const auto entries = announce.find("blogs");
    const bool haveEntries = entries != announce.end() && entries->is_object();

    std::vector<Server> servers;
    const std::string list = ReadFile(folder + "ping.txt");
    // One URL per line: a CRLF line loses its CR, blank lines are skipped, and a last line without
    // a newline still counts.
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find('\n', at);
        if (end == std::string::npos) end = list.size();
        std::string url = list.substr(at, end - at);
        at = end + 1;
        if (!url.empty() && url.back() == '\r') url.pop_back();
        if (url.empty()) continue;
        // The log names the server by its URL, converted from CP932.
        Server server{url, toUtf8(url), {}};
        if (CURLU* parsed = curl_url()) {
            char* host = nullptr;
            // CURLU_NON_SUPPORT_SCHEME lets the host be read even when the scheme is one this
            // libcurl cannot fetch. On any failure the host stays empty.
            if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
                curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
                server.host = host;
                curl_free(host);
            }
            curl_url_cleanup(parsed);
        }
        servers.push_back(std::move(server));
    }

    // Opened for appending and created 0600 when absent. If it cannot be opened, the run ends with
    // 1 before anything is sent.
    const int log = ::open(argv[2], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (log < 0) {
        std::perror(argv[2]);
        return 1;
    }
    // Every line of this process shares this run: the start time, a dash and the process id.
    const std::string run = UtcNow() + "-" + std::to_string(::getpid());
    nlohmann::ordered_json line;

    CURLM* multi = curl_multi_init();
    // One exchange per server, made once. Their addresses are the PRIVATE pointers, so the vector
    // must not be resized after this.
    std::vector<Exchange> exchanges(servers.size());
    for (std::size_t s = 0; s < servers.size(); ++s) {
        Exchange& e = exchanges[s];
        e.easy = curl_easy_init();
        curl_easy_setopt(e.easy, CURLOPT_URL, servers[s].url.c_str());
        // Only http and https are allowed, and the path goes out as written. Each exchange opens a
        // fresh connection and closes it after, with 10 s to connect and 30 s for the whole
        // exchange.
        curl_easy_setopt(e.easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e.easy, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(e.easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e.easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(e.easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(e.easy, CURLOPT_CONNECTTIMEOUT, 10L);
        curl_easy_setopt(e.easy, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(e.easy, CURLOPT_POST, 1L);
        curl_easy_setopt(e.easy, CURLOPT_ERRORBUFFER, e.error);
        curl_easy_setopt(e.easy, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(e.easy, CURLOPT_WRITEDATA, &e);
        curl_easy_setopt(e.easy, CURLOPT_PRIVATE, &e);
    }
    XML_Parser parser = XML_ParserCreate(nullptr);

    const std::string records = ReadFile(folder + "rssdata.dat");
    std::unordered_set<std::string> sent;
    bool allOk = true;
    // Only whole records are read, so a trailing piece shorter than 2112 bytes is ignored.
    for (std::size_t at = 0; at + kRecord <= records.size(); at += kRecord) {
        Blog blog;
        if (!ReadBlog(records.data() + at, toUtf8, sent, haveEntries ? &*entries : nullptr, blog)) continue;
        // Extended only when the settings allow it and the blog has a feed.
        const bool extended = extendedPing && !blog.feed.empty();
        // Every server's exchange starts together for this blog. The next blog waits until all of
        // them, retries included, have ended.
        for (std::size_t s = 0; s < servers.size(); ++s) Start(multi, exchanges[s], servers[s], blog, extended);

        for (int running = 1; running > 0;) {
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                Exchange* e = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &e);
                // The PRIVATE pointer points into exchanges, so its offset from data() is the
                // server's index.
                const std::size_t s = static_cast<std::size_t>(e - exchanges.data());
                // Removed before judging, so the retry's Start can add the same handle again.
                curl_multi_remove_handle(multi, e->easy);
                long http = 0;
                curl_easy_getinfo(e->easy, CURLINFO_RESPONSE_CODE, &http);
                // A transport failure is logged as "error" with curl's message, or with the
                // generic text for its code when the buffer is empty.
                Judged judged = message->data.result == CURLE_OK
                                    ? Judge(parser, http, e->answer)
                                    : Judged{"error", e->error[0] ? e->error : curl_easy_strerror(message->data.result)};
                // A refused extendedPing is followed by the classic ping, logged as one.
                if (e->extended && std::strcmp(judged.status, "fault") == 0) {
                    Start(multi, *e, servers[s], blog, false);
                    // Forces another pass even if curl_multi_perform had just reported nothing
                    // running.
                    running = 1;
                    continue;
                }
                // A failed log write makes the exit code 1, but the run goes on.
                if (!AppendLine(log, line, run, e->extended ? "extendedPing" : "ping", judged, servers[s], blog, http))
                    allOk = false;
                if (std::strcmp(judged.status, "ok") != 0) {
                    allOk = false;
                    std::printf("%s\t%s\t%s\t%s\n", judged.status, servers[s].name.c_str(), blog.siteUtf8.c_str(),
                                judged.detail.c_str());
                }
            }
            // Waits up to one second for activity before driving the transfers again.
            if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }

    XML_ParserFree(parser);
    for (Exchange& e : exchanges) {
        curl_easy_cleanup(e.easy);
        curl_slist_free_all(e.headers);
    }
    curl_multi_cleanup(multi);
    ::close(log);
    curl_global_cleanup();
    // 0 only when every exchange was ok and every log line was written whole.
    return allOk ? 0 : 1;
}
