#include "http_client.h"

#include "curl_handle.h"
#include "http_transfer.h"
#include "plain_exchange.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

#include <charconv>
#include <string>

namespace corvalle {

namespace {

std::string UrlPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(u, part, &value, flags) != CURLUE_OK || !value) return {};
    std::string out(value);
    curl_free(value);
    return out;
}

// This thread's easy handle: reset before each exchange, so its DNS and TLS caches are
// kept while every option, and (through FORBID_REUSE) every connection, is new.
CURL* ThreadEasyHandle() {
    thread_local CurlEasy easy;
    if (!easy)
        easy.reset(curl_easy_init());
    else
        curl_easy_reset(easy.get());
    return easy.get();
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
    std::string host = UrlPart(u.get(), CURLUPART_HOST);
    if (host.empty()) return parts;
    parts.scheme = UrlPart(u.get(), CURLUPART_SCHEME);
    parts.host = std::move(host);
    std::string port = UrlPart(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    unsigned value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error == std::errc() && end == port.data() + port.size() && value > 0 && value <= 65535)
        parts.port = static_cast<std::uint16_t>(value);
    parts.object = UrlPart(u.get(), CURLUPART_PATH);
    if (parts.object.empty()) parts.object.push_back('/');
    std::string query = UrlPart(u.get(), CURLUPART_QUERY);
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
    EnsureCurlGlobalInit();
    CURL* h = ThreadEasyHandle();
    if (!h) return HttpOutcome::Failure(TransferError::Transfer, "cannot create an HTTP session");
    Transfer transfer(request, sink);
    transfer.Configure(h);
    return transfer.Finish(h, curl_easy_perform(h));
}

// --- ParallelExchanges

struct ParallelExchanges::Impl {
    struct Slot {
        CurlEasy easy;
        std::unique_ptr<Transfer> transfer;     // a libcurl exchange in progress
        std::unique_ptr<PlainExchange> plain;  // or one of our own
        std::size_t index = 0;
        bool busy() const { return transfer || plain; }
    };
    CurlMulti multi;
    std::vector<Slot> slots;
    HostResolver resolver;
    bool plainAllowed = true;
};

ParallelExchanges::ParallelExchanges(int maxJobs, Engines engines) : impl_(std::make_unique<Impl>()) {
    EnsureCurlGlobalInit();
    impl_->multi.reset(curl_multi_init());
    impl_->slots.resize(static_cast<std::size_t>(maxJobs < 1 ? 1 : maxJobs));
    impl_->plainAllowed = engines == Engines::Fastest && !HttpProxyConfigured();
}

ParallelExchanges::~ParallelExchanges() {
    for (Impl::Slot& slot : impl_->slots)
        if (slot.transfer) curl_multi_remove_handle(impl_->multi.get(), slot.easy.get());
}

std::vector<ExchangeResult> ParallelExchanges::Run(const std::vector<HttpRequest>& requests,
                                                   const DoneCallback& onDone) {
    using Clock = std::chrono::steady_clock;
    std::vector<ExchangeResult> results(requests.size());
    CURLM* multi = impl_->multi.get();
    std::size_t next = 0, done = 0, inCurl = 0;
    auto finish = [&](Impl::Slot& slot, HttpOutcome outcome) {
        results[slot.index].outcome = std::move(outcome);
        if (slot.transfer) --inCurl;
        slot.transfer.reset();
        slot.plain.reset();
        ++done;
        if (onDone) onDone(slot.index, results[slot.index]);
    };
    auto start = [&](Impl::Slot& slot) {
        const std::size_t i = next++;
        slot.index = i;
        std::string& body = results[i].body;
        BodySink keep = [&body](std::string_view piece) {
            body.append(piece);
            return true;
        };
        if (impl_->plainAllowed) {
            if (std::optional<PlainRoute> route = PlainRouteFor(requests[i])) {
                slot.plain = std::make_unique<PlainExchange>(requests[i], std::move(*route), std::move(keep), impl_->resolver);
                slot.plain->Step(0);
                if (slot.plain->done()) finish(slot, slot.plain->outcome());
                return;
            }
        }
        if (!multi) return finish(slot, HttpOutcome::Failure(TransferError::Transfer, "cannot create an HTTP session"));
        if (!slot.easy)
            slot.easy.reset(curl_easy_init());
        else
            curl_easy_reset(slot.easy.get());
        if (!slot.easy) return finish(slot, HttpOutcome::Failure(TransferError::Transfer, "cannot create an HTTP session"));
        slot.transfer = std::make_unique<Transfer>(requests[i], std::move(keep));
        ++inCurl;
        slot.transfer->Configure(slot.easy.get());
        curl_easy_setopt(slot.easy.get(), CURLOPT_PRIVATE, &slot);
        if (curl_multi_add_handle(multi, slot.easy.get()) != CURLM_OK)
            finish(slot, HttpOutcome::Failure(TransferError::Transfer, "cannot start the exchange"));
    };

    std::vector<curl_waitfd> waits;
    std::vector<pollfd> fds;
    std::vector<Impl::Slot*> waiting;
    while (done < requests.size()) {
        for (Impl::Slot& slot : impl_->slots)
            if (!slot.busy() && next < requests.size()) start(slot);
        if (inCurl > 0) {
            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                Impl::Slot* slot = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &slot);
                const CURLcode rc = message->data.result;
                curl_multi_remove_handle(multi, message->easy_handle);
                HttpOutcome outcome = slot->transfer->Finish(slot->easy.get(), rc);
                finish(*slot, std::move(outcome));
            }
        }
        if (done == requests.size()) break;

        // Wait for any socket of ours or of libcurl's, or until one of ours has a bound to keep.
        waits.clear();
        waiting.clear();
        Clock::time_point wakeAt = Clock::now() + std::chrono::seconds(1);
        for (Impl::Slot& slot : impl_->slots) {
            if (!slot.plain) continue;
            wakeAt = std::min(wakeAt, slot.plain->wakeAt());
            waiting.push_back(&slot);
            waits.push_back({slot.plain->fd(), slot.plain->fd() < 0 ? short(0) : slot.plain->events(), 0});
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - Clock::now()).count();
        const int timeout = static_cast<int>(std::clamp<long long>(left, 0, 1000));
        if (inCurl > 0) {
            curl_multi_poll(multi, waits.data(), static_cast<unsigned>(waits.size()), timeout, nullptr);
        } else if (!waits.empty()) {
            fds.clear();
            for (const curl_waitfd& w : waits) fds.push_back({w.fd, w.events, 0});
            if (::poll(fds.data(), fds.size(), timeout) > 0)
                for (std::size_t k = 0; k < fds.size(); ++k) waits[k].revents = fds[k].revents;
        }
        for (std::size_t k = 0; k < waiting.size(); ++k) {
            Impl::Slot& slot = *waiting[k];
            slot.plain->Step(waits[k].revents);
            if (slot.plain->done()) finish(slot, slot.plain->outcome());
        }
    }
    return results;
}

}  // namespace corvalle
