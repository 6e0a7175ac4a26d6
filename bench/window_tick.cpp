// One tick of the window's sender (the worker the window hands each blog to) over the
// servers of the ping.txt in the current folder, with the window's own time bounds.
// Prints the milliseconds from handing the blog over to its report, and the results.
// Usage: window_tick   (in a folder holding ping.txt)
#include "server_list.h"
#include "tick_sender.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

int main() {
    using namespace corvalle;
    std::vector<std::string> urls;
    if (auto loaded = LoadPingServers(urls, kServerFileName); !loaded) {
        std::fprintf(stderr, "%s\n", FileFailureText(loaded.error()).c_str());
        return 1;
    }
    std::mutex mutex;
    std::condition_variable reported;
    std::optional<BlogReport> report;
    ThreadTickSender sender([&](std::function<void()> f) { f(); });
    const auto start = std::chrono::steady_clock::now();
    sender.Start(TickJob{std::make_shared<const PingServers>(urls), "http://tick.example.jp/", "Tick", nullptr, kAnnounceFileName, nullptr},
                 [&](BlogReport r) {
                     std::lock_guard lock(mutex);
                     report = std::move(r);
                     reported.notify_all();
                 });
    std::unique_lock lock(mutex);
    reported.wait(lock, [&] { return report.has_value(); });
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    int ok = 0, fault = 0, error = 0;
    for (const PingResult& r : report->results)
        ++(r.status == PingStatus::Ok ? ok : r.status == PingStatus::Fault ? fault : error);
    std::printf("%lld %d %d %d\n", static_cast<long long>(ms), ok, fault, error);
    return 0;
}
