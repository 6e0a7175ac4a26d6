#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALLE_FUZZ=ON \
  -DCORVALLE_GUI=OFF -DCORVALLE_TESTS=OFF -DCORVALLE_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"
# A seed of the right shape for each target, so the fuzzer starts past the size checks.
seed() {
  python3 - "$1" "$2" <<'PY'
import sys
target, path = sys.argv[1], sys.argv[2]
record = b"http://blog.example/\0".ljust(1024, b"\xcd") + "日本".encode("cp932").ljust(1024, b"\0") + b"\0" * 64
seeds = {
    "fuzz_blog_file": record * 2 + b"tail",
    "fuzz_toolinfo": bytes(b ^ 0xA0 for b in (b"\0" * 264 + b"Title".ljust(260, b"\0") + b"http://s/".ljust(256, b"\0")
                                             + b"\1\0\0\0" + b"Message".ljust(2048, b"\0"))),
    "fuzz_server_list": b"http://rpc.example/RPC2\r\nshort\n      \n" + b"h" * 1100 + b"\n",
    "fuzz_parse_items": b"<rss><dc:date>2008</dc:date><ITEM><LINK>a</LINK></ITEM><item><link>b</link></item>",
    "fuzz_ping_answer": b"<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member>"
                        b"<name>flerror</name><value><boolean>0</boolean></value></member></struct></value>"
                        b"</param></params></methodResponse>",
    "fuzz_feed_reader": "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><rss xmlns:atom=\"http://www.w3.org/2005/Atom\">"
                        "<channel><atom:link rel=\"hub\" href=\"/h\"/><item xml:base=\"/b/\"><guid>日記</guid>"
                        "<link>1</link><pubDate>Sat, 12 Dec 26 17:40 PDT</pubDate></item></channel></rss>".encode("cp932"),
    "fuzz_page_links": "<html><head><meta charset=Shift_JIS><base href=/d/><link rel=\"Alternate\" "
                       "type=application/rss+xml href=\"日記.xml\"></head></html>".encode("cp932"),
    "fuzz_announce_file": '{"settings": {"ping.extended": true, "ping.min-interval": 15}, "blogs": {"http://a/": '
                          '{"feed": "http://a/f", "feed_source": "found", "hubs": ["https://h/"], '
                          '"state": {"x": [1, {"y": null}]}}}, "other": 1}'.encode(),
}
open(path, "wb").write(seeds[target])
PY
}
for target in fuzz_blog_file fuzz_toolinfo fuzz_server_list fuzz_parse_items fuzz_ping_answer \
    fuzz_feed_reader fuzz_page_links fuzz_announce_file; do
  work=$(mktemp -d)
  mkdir "$work/corpus"
  seed "$target" "$work/corpus/seed"
  echo "-- $target for ${seconds}s"
  (cd "$work" && "$OLDPWD/build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -max_len=7000 -print_final_stats=0 \
      corpus 2>&1 | tail -n 2) || { echo "$target failed"; rm -rf "$work"; exit 1; }
  rm -rf "$work"
done
