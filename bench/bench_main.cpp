// Benchmarks of the core: title encoding, one ping to a loopback server, item parsing.
#include "feed_search.h"
#include "folder.h"
#include "ping_request.h"
#include "support/loopback_server.h"
#include "title_encoding.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

using namespace corvalle;

// Appends whole copies of `s` while the next copy still fits, so the result never exceeds `bytes`
// and is empty when `s` alone is longer.
std::string Repeat(const std::string& s, std::size_t bytes) {
    std::string out;
    while (out.size() + s.size() <= bytes) out += s;
    return out;
}

void BM_EncodeTitle_Short(benchmark::State& state) {
    const std::string title = "\x93\xFA\x96\x7B\x82\xCC blog";  // 日本の blog
    for (auto _ : state) benchmark::DoNotOptimize(EncodeTitle(title));
}
BENCHMARK(BM_EncodeTitle_Short);

void BM_EncodeTitle_1023Bytes(benchmark::State& state) {
    // The four-byte unit fits 255 times (1020 bytes) under 1023. resize then pads the last three
    // bytes with 'x', so the title is exactly 1023 bytes.
    std::string title = Repeat("\x93\xFA" "a ", 1023);
    title.resize(1023, 'x');
    for (auto _ : state) benchmark::DoNotOptimize(EncodeTitle(title));
    // Throughput is counted on the fixed 1023 bytes of each iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1023);
}
BENCHMARK(BM_EncodeTitle_1023Bytes);

void BM_SendPing_Loopback(benchmark::State& state) {
    // The run works inside a directory under the system temp path, so any relative path that
    // SendPing uses resolves there. The previous working directory is restored at the end.
    auto dir = std::filesystem::temp_directory_path() / "corvalle-bench";
    std::filesystem::create_directories(dir);
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    {
        // The braces end the server before the working directory is changed back.
        test::LoopbackServer server;
        // A fixed XML-RPC answer whose flerror is 0, so each iteration measures an accepted ping.
        server.RespondBody("<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
                           "<member><name>flerror</name><value><boolean>0</boolean></value></member>"
                           "</struct></value></param></params></methodResponse>");
        const std::string url = server.url("/RPC2");
        std::string result;
        for (auto _ : state) benchmark::DoNotOptimize(SendPing(kScratchFileName, url, "http://blog.example/", "My+Blog", result));
    }
    std::filesystem::current_path(previous);
}
BENCHMARK(BM_SendPing_Loopback)->Unit(benchmark::kMicrosecond);

std::string FeedPage(std::size_t bytes) {
    // One item is a few hundred bytes. Repeat fits as many whole items as `bytes` allows, and the
    // channel wrapper is added around them.
    std::string item = "<item><title>Entry \x93\xFA\x96\x7B</title><link>http://Blog.Example/Entry/12345</link>"
                       "<description>Some text of the entry, long enough to look real.</description>"
                       "<dc:date>2008-05-01T12:00:00+09:00</dc:date></item>\n";
    return "<rss><channel><dc:date>2008-05-01</dc:date>" + Repeat(item, bytes) + "</channel></rss>";
}

void BM_ParseItems(benchmark::State& state) {
    // range(0) is in mebibytes: shifting by 20 turns Arg(1) into 1048576 bytes and Arg(10) into
    // 10485760.
    const std::string page = FeedPage(static_cast<std::size_t>(state.range(0)) << 20);
    CFeedSearchBase search(kScratchFileName);
    for (auto _ : state) {
        // A fresh list each iteration, so every parse starts empty and the list's growth is part
        // of what is measured.
        LinkList links;
        search.ParseItems(page, &links);
        benchmark::DoNotOptimize(links.data());
    }
    // Bytes processed is the whole page, wrapper included.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ParseItems)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
