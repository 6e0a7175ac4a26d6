/*
 * Sends HTTP requests through libcurl in two ways: one at a time on a per-thread easy handle
 * (Exchange, ExchangeInMemory), or many at once over a multi handle (ParallelExchanges). Both ways
 * first refuse a request whose header lines hold CR, LF or NUL. They then let a Transfer configure
 * the handle and turn libcurl's result into an HttpOutcome. In the parallel way each slot owns an
 * easy handle reused from request to request, and the slot's address rides on the handle as its
 * private pointer, so a finished handle leads back to its slot and result index.
 */
#include "http_client.h"

#include "curl_handle.h"
#include "http_transfer.h"

#include <algorithm>
#include <cstring>
#include <cctype>
#include <deque>
#include <charconv>
#include <optional>
#include <string>

namespace corvalle {

namespace {

// This thread's easy handle: reset before each exchange, so its DNS and TLS caches are
// kept while every option, and (through FORBID_REUSE) every connection, is new.
CURL* ThreadEasyHandle() {
    // One handle per thread, made on the first call. If curl_easy_init fails, easy stays empty, so
    // the next call tries to create it again instead of resetting.
    thread_local CurlEasy easy;
    if (!easy)
        easy.reset(curl_easy_init());
    else
        curl_easy_reset(easy.get());
    return easy.get();
}

// A header line that would split into two on the wire: such a request is never sent.
std::optional<HttpOutcome> UnsafeHeaders(const HttpRequest& request) {
    auto breaksTheLine = [](const std::string& line) {
        // The search runs over line.size() bytes, not a C string length, so a NUL inside the
        // string is found as well as CR and LF.
        return std::memchr(line.data(), '\r', line.size()) || std::memchr(line.data(), '\n', line.size()) ||
               std::memchr(line.data(), '\0', line.size());
    };
    for (const std::string& line : request.headerLines)
        if (breaksTheLine(line))
            return HttpOutcome::Failure(TransferError::UnsafeHeader, "a header value holds a line break");
    return std::nullopt;
}

}  // namespace

UrlParts ParseUrl(std::string_view url) {
    EnsureCurlGlobalInit();
    UrlParts parts;
    CurlUrl u(curl_url());
    if (!u) return parts;
    std::string text(url);
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE;
    if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK) return parts;
    std::string host = CurlUrlPart(u.get(), CURLUPART_HOST);
    if (host.empty()) return parts;
    parts.scheme = CurlUrlPart(u.get(), CURLUPART_SCHEME);
    parts.host = std::move(host);
    std::string port = CurlUrlPart(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    unsigned value = 0;
    // The port must be all digits in 1..65535. An empty or non-numeric string fails here and
    // leaves the default 80.
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error == std::errc() && end == port.data() + port.size() && value > 0 && value <= 65535)
        parts.port = static_cast<std::uint16_t>(value);
    parts.object = CurlUrlPart(u.get(), CURLUPART_PATH);
    // libcurl may return an empty path; the request target then becomes "/".
    if (parts.object.empty()) parts.object.push_back('/');
    std::string query = CurlUrlPart(u.get(), CURLUPART_QUERY);
    if (!query.empty()) parts.object += "?" + query;
    parts.parsed = true;
    return parts;
}

std::string PercentEncodeNonAscii(std::string_view url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (char c : url) {
        auto b = static_cast<unsigned char>(c);
        // Bytes below 0x80, including '%' and spaces, pass unchanged; each other byte becomes %XX
        // in upper case, so the UTF-8 bytes 0xC3 0xA9 become "%C3%A9".
        if (b < 0x80) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

HttpOutcome Exchange(const HttpRequest& request, const BodySink& sink) {
    // The header check runs before any handle is touched, so a refused request costs nothing and
    // sends nothing.
    if (auto refused = UnsafeHeaders(request)) return *refused;
    EnsureCurlGlobalInit();
    CURL* h = ThreadEasyHandle();
    if (!h) return HttpOutcome::Failure(TransferError::Setup, "cannot create an HTTP session");
    // The Transfer lives on this stack frame for the whole perform, since the handle's callbacks
    // and lists point into it.
    Transfer transfer(request, sink);
    transfer.Configure(h);
    return transfer.Finish(h, curl_easy_perform(h));
}

// The sink keeps a reference, so `body` must outlive every call of it.
BodySink AppendTo(std::string& body) {
    return [&body](std::string_view piece) {
        body.append(piece);
        return true;
    };
}

ExchangeResult ExchangeInMemory(const HttpRequest& request) {
    ExchangeResult result;
    result.outcome = Exchange(request, AppendTo(result.body));
    return result;
}

// A line matches only when its first colon sits right after the name, compared without case.
// "Content-Type-X: a" and "Content-Type : a" do not match "Content-Type", and a line with no colon
// never matches. For example, "set-cookie:  a=1 " yields "a=1".
std::vector<std::string> HeaderValues(const HttpOutcome& outcome, std::string_view name) {
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    std::vector<std::string> values;
    for (const std::string& line : outcome.headers) {
        const std::size_t colon = line.find(':');
        if (colon != name.size() ||
            !std::equal(name.begin(), name.end(), line.begin(), [&](char a, char b) { return lower(a) == lower(b); }))
            continue;
        std::string_view value = std::string_view(line).substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        values.emplace_back(value);
    }
    return values;
}

// --- ParallelExchanges

struct ParallelExchanges::Impl {
    // A slot is free while it has no transfer; index is the result position of the request it
    // runs.
    struct Slot {
        CurlEasy easy;
        std::unique_ptr<Transfer> transfer;  // the exchange in progress, if any
        std::size_t index = 0;
    };
    CurlMulti multi;
    std::vector<Slot> slots;
};

ParallelExchanges::ParallelExchanges(int maxJobs) : impl_(std::make_unique<Impl>()) {
    EnsureCurlGlobalInit();
    impl_->multi.reset(curl_multi_init());
    // A maxJobs below 1 still gets one slot.
    impl_->slots.resize(static_cast<std::size_t>(maxJobs < 1 ? 1 : maxJobs));
}

// Only a slot holding a transfer still has its handle added to the multi, so only those are
// detached before impl_ and its handles go away.
ParallelExchanges::~ParallelExchanges() {
    for (Impl::Slot& slot : impl_->slots)
        if (slot.transfer) curl_multi_remove_handle(impl_->multi.get(), slot.easy.get());
}

std::vector<ExchangeResult> ParallelExchanges::Run(const std::vector<HttpRequest>& requests,
                                                   const DoneCallback& onDone) {
    // Run is RunChained whose callback never adds follow-ups, so `more` always stays empty.
    return RunChained(requests, [&](std::size_t i, const ExchangeResult& result, std::vector<HttpRequest>&) {
        if (onDone) onDone(i, result);
    });
}

std::vector<ExchangeResult> ParallelExchanges::RunChained(std::vector<HttpRequest> given, const ChainCallback& onDone) {
    // Deques, so that requests and results keep their places while follow-ups join:
    // a transfer refers to its request, and its sink to its result's body.
    std::deque<HttpRequest> requests(std::make_move_iterator(given.begin()), std::make_move_iterator(given.end()));
    // results grows along with requests, so index i names the same exchange in both.
    std::deque<ExchangeResult> results(requests.size());
    std::vector<HttpRequest> more;
    CURLM* multi = impl_->multi.get();
    std::size_t next = 0, done = 0, running = 0;
    // Called exactly once per index. `more` is cleared first, so each callback sees only its own
    // follow-ups, which then get the next free indexes and keep `done < requests.size()` true.
    auto report = [&](std::size_t i, HttpOutcome outcome) {
        results[i].outcome = std::move(outcome);
        ++done;
        more.clear();
        onDone(i, results[i], more);
        for (HttpRequest& request : more) requests.push_back(std::move(request));
        results.resize(requests.size());
    };
    // The transfer is dropped before reporting, so the slot is free for the next start in the same
    // round.
    auto finish = [&](Impl::Slot& slot, HttpOutcome outcome) {
        slot.transfer.reset();
        --running;
        report(slot.index, std::move(outcome));
    };
    // Starts the next request in `slot`; one that cannot start ends at once.
    auto start = [&](Impl::Slot& slot) {
        // `next` advances even when the request ends at once, so a failed start never blocks the
        // queue.
        const std::size_t i = next++;
        const HttpRequest& request = requests[i];
        if (request.cancel && request.cancel->load()) return report(i, HttpOutcome::Failure(TransferError::Cancelled, "cancelled"));
        if (auto refused = UnsafeHeaders(request)) return report(i, std::move(*refused));
        if (!multi) return report(i, HttpOutcome::Failure(TransferError::Setup, "cannot create an HTTP session"));
        // A reused handle is reset so no option from the previous request carries over.
        if (!slot.easy)
            slot.easy.reset(curl_easy_init());
        else
            curl_easy_reset(slot.easy.get());
        if (!slot.easy) return report(i, HttpOutcome::Failure(TransferError::Setup, "cannot create an HTTP session"));
        std::string& body = results[i].body;
        slot.index = i;
        slot.transfer = std::make_unique<Transfer>(request, AppendTo(body));
        slot.transfer->Configure(slot.easy.get());
        // The slot's address lets the completion loop find the slot from the easy handle; slots is
        // never resized during a run, so the address stays valid.
        curl_easy_setopt(slot.easy.get(), CURLOPT_PRIVATE, &slot);
        ++running;
        // running is raised before the add, so the finish on a failed add brings it back to
        // balance.
        if (curl_multi_add_handle(multi, slot.easy.get()) != CURLM_OK)
            finish(slot, HttpOutcome::Failure(TransferError::Setup, "cannot start the exchange"));
    };

    while (done < requests.size()) {
        for (Impl::Slot& slot : impl_->slots)
            while (!slot.transfer && next < requests.size()) start(slot);
        // With nothing added to the multi, the loop goes around again: either every request has
        // ended or follow-ups are waiting to start.
        if (running == 0) continue;
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            Impl::Slot* slot = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &slot);
            const CURLcode rc = message->data.result;
            // The handle is removed before finishing, so the slot can reset and add it again for
            // the next request.
            curl_multi_remove_handle(multi, message->easy_handle);
            finish(*slot, slot->transfer->Finish(slot->easy.get(), rc));
        }
        // Wake at least every 100 ms, so that a raised cancel flag is seen promptly.
        if (done < requests.size() && running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // Results come out in index order: the given requests first, then follow-ups in the order they
    // were added.
    return {std::make_move_iterator(results.begin()), std::make_move_iterator(results.end())};
}

}  // namespace corvalle
