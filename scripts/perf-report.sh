#!/usr/bin/env bash
# Measures Corvalle and writes docs/performance.md: title encoding against Python's
# urllib.parse.quote_plus, item parsing on 1 MB and 10 MB pages, 'corvalle-cli ping
# --wait 0 -q' over 400 and 10,000 blogs against its floor (bench/floor_client.cpp), a
# fan-out and a window tick over 30 servers, announcing everywhere and only news, the
# CPU of a first run over new blogs, reading a large announce.json, hostile answers, and
# the window's start-up time and memory.
#
# Usage: bash scripts/perf-report.sh [SECTION...]
# With no section named (as arguments or in SECTIONS="pings first-run") it measures them
# all and writes the whole file. With some named it measures only those and replaces
# only their parts of docs/performance.md, each saying the day it was measured on its
# own; the rest of the file stays as it was. The sections, in the file's order:
#   bench          title encoding and item parsing (Google Benchmark)
#   pings          corvalle-cli ping --wait 0 -q over 400 and 10,000 blogs, against the floor
#   fanout         5 blogs to 30 servers of mixed latency at once
#   tick           a window tick over 30 servers
#   everywhere     50 blogs announced to ping servers, hubs and IndexNow
#   news           --changed over 200 and 2,000 blogs whose feeds answer 304
#   first-run      the CPU of a --changed run over 1,000 and 2,000 new blogs
#   announce-json  reading an announce.json of 40,000 blogs
#   hostile        answers that never end
#   window         the window against a bare WebKitGTK window (needs a build with it)
# BUILD_DIR names the build folder (default: build); only the targets the sections use
# are built.
set -euo pipefail
cd "$(dirname "$0")/.."
all_sections="bench pings fanout tick everywhere news first-run announce-json hostile window"
read -r -a sections <<< "${*:-${SECTIONS:-$all_sections}}"
for s in "${sections[@]}"; do
  case " $all_sections " in *" $s "*) ;; *) echo "unknown section '$s'; the sections are: $all_sections" >&2; exit 2 ;; esac
done
want() { case " ${sections[*]} " in *" $1 "*) return 0 ;; esac; return 1; }
scope=partial
[ "${#sections[@]}" -eq "$(wc -w <<< "$all_sections")" ] && scope=whole
build=${BUILD_DIR:-build}

bash scripts/install-deps.sh
targets=()
want bench && targets+=(corvalle_bench)
want pings && targets+=(ping_sink raw_ping_client curl_ping_client floor_client)
want first-run && targets+=(ping_sink)
want tick && targets+=(window_tick)
if want window; then
  targets+=(corvalle webview_floor)
  # The window's floor peer is built against GTK and WebKitGTK's own headers.
  if ! dpkg-query -W -f='${Status}' libwebkit2gtk-4.0-dev 2>/dev/null | grep -q 'install ok installed'; then
    sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends libwebkit2gtk-4.0-dev >/dev/null
  fi
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# corvalle-cli is in every section but bench and tick.
cmake --build "$build" -j"$(nproc)" --target corvalle-cli $(printf '%s\n' "${targets[@]}" | sort -u) >/dev/null
bin=$(cd "$build" && pwd)
tmp=$(mktemp -d)
sink_pid= peer_pid=
trap '[ -n "$sink_pid" ] && kill $sink_pid 2>/dev/null; [ -n "$peer_pid" ] && kill $peer_pid 2>/dev/null; rm -rf "$tmp"' EXIT

# start_sink [CAPTURE]: a ping_sink on a free port of 127.0.0.1, its port in $port; with
# CAPTURE it saves the first request it gets there.
start_sink() {
  rm -f "$tmp/sink.port"
  "$bin/bench/ping_sink" "$@" > "$tmp/sink.port" & sink_pid=$!
  until [ -s "$tmp/sink.port" ]; do sleep 0.05; done
  port=$(cat "$tmp/sink.port")
}
stop_sink() { kill $sink_pid; wait $sink_pid 2>/dev/null || true; sink_pid=; }

# blog_file FOLDER N HOST: rssdata.dat with N blogs at HOST/blogI/, titled in Japanese.
blog_file() {
  python3 - "$@" <<'PY'
import sys, os
folder, n, host = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(os.path.join(folder, "rssdata.dat"), "wb") as f:
    for i in range(n):
        f.write(("%s/blog%03d/" % (host, i)).encode("cp932").ljust(1024, b"\0")
                + ("ブログ その%d" % i).encode("cp932").ljust(1024, b"\0") + b"\0" * 64)
PY
}

if want bench; then
echo "benchmarks..." >&2
"$bin/bench/corvalle_bench" --benchmark_filter='EncodeTitle|ParseItems' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=json > "$tmp/bench.json"

echo "Python quote_plus..." >&2
python3 - > "$tmp/python.json" <<'PY'
import json, timeit, urllib.parse
short = "日本の blog".encode("cp932")
long_ = ("日a ".encode("cp932") * 400)[:1023]
def per_call(b):
    n, t = timeit.Timer(lambda: urllib.parse.quote_plus(b.decode("cp932", "replace"))).autorange()
    best = min(timeit.Timer(lambda: urllib.parse.quote_plus(b.decode("cp932", "replace"))).repeat(5, n))
    return best / n * 1e9
print(json.dumps({"short": per_call(short), "long": per_call(long_)}))
PY
fi

if want pings; then
echo "400 and 10,000 pings against the floor..." >&2
# On this machine, where nothing answers: a run looks for feeds without the network.
for n in 400 10000; do
  mkdir "$tmp/pings$n"
  blog_file "$tmp/pings$n" $n http://127.0.0.1:9
done
# The floor's first request, to be compared with corvalle-cli's.
start_sink "$tmp/floor.raw"
printf 'http://127.0.0.1:%s/RPC2\r\n' "$port" > "$tmp/pings400/ping.txt"
"$bin/bench/floor_client" "$tmp/pings400" "$tmp/floor400.log" > /dev/null
stop_sink
start_sink "$tmp/request.raw"
for n in 400 10000; do printf 'http://127.0.0.1:%s/RPC2\r\n' "$port" > "$tmp/pings$n/ping.txt"; done
# Warm-up: a folder's first run looks for the blogs' feeds (at a closed port) and keeps
# that in announce.json, which every later run reads. The first gives the request the
# bare clients replay, and its lines.
"$bin/cli/corvalle-cli" -C "$tmp/pings400" ping --wait 0 > "$tmp/cli.out" 2> /dev/null || true
"$bin/cli/corvalle-cli" -C "$tmp/pings10000" ping --wait 0 -q > /dev/null 2>&1 || true
if ! cmp -s "$tmp/floor.raw" "$tmp/request.raw"; then
  echo "the floor's request differs from corvalle-cli's:" >&2
  diff <(cat -A "$tmp/floor.raw") <(cat -A "$tmp/request.raw") >&2 || true
  exit 1
fi
# Whole processes, start-up included, taking turns, the order turning each round so that
# none always meets another's leftover sockets; each must exit 0 (every answer ok).
python3 - "$bin" "$port" "$tmp" > "$tmp/pings.json" <<'PY'
import json, os, subprocess, sys, time
bin_, port, tmp = sys.argv[1:4]
saved = os.path.join(tmp, "request.raw")
def folder(n): return os.path.join(tmp, "pings%d" % n)
def run(cmd):
    start = time.perf_counter()
    child = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("%s exited with %d" % (cmd[0], child.returncode))
    return wall, usage.ru_utime + usage.ru_stime
def rounds(count, clients):
    times = {name: {"wall": [], "cpu": []} for name in clients}
    names = list(clients)
    for i in range(count):
        for name in names[i % len(names):] + names[:i % len(names)]:
            wall, cpu = run(clients[name])
            times[name]["wall"].append(wall)
            times[name]["cpu"].append(cpu)
    return times
cli = bin_ + "/cli/corvalle-cli"
floor = bin_ + "/bench/floor_client"
load = [os.getloadavg()[0]]
result = {
    "400": rounds(21, {
        "cli": [cli, "-C", folder(400), "ping", "--wait", "0", "-q"],
        "floor": [floor, folder(400), os.path.join(tmp, "floor400.log")],
        "curl": [bin_ + "/bench/curl_ping_client", "http://127.0.0.1:%s/RPC2" % port, saved, "400"],
        "raw": [bin_ + "/bench/raw_ping_client", port, saved, "400"]}),
    "10000": rounds(11, {
        "cli": [cli, "-C", folder(10000), "ping", "--wait", "0", "-q"],
        "floor": [floor, folder(10000), os.path.join(tmp, "floor10000.log")]})}
load.append(os.getloadavg()[0])
result["load"] = load
print(json.dumps(result))
PY
grep -c '^ok' "$tmp/cli.out" > "$tmp/pings-ok.txt" || true
stop_sink
fi

if want fanout; then
echo "5 blogs x 30 servers..." >&2
mkdir "$tmp/fan"
python3 - "$tmp/fan" <<'PY'
import sys, os
with open(os.path.join(sys.argv[1], "rssdata.dat"), "wb") as f:
    for i in range(5):
        f.write(("http://fan%d.example.jp/" % i).encode().ljust(1024, b"\0") + b"Fan".ljust(1024, b"\0") + b"\0" * 64)
PY
python3 bench/fanout_servers.py "$tmp/fan/ping.txt" 25 3 2 & sink_pid=$!
until [ -s "$tmp/fan/ping.txt" ]; do sleep 0.05; done
fan_start=$(date +%s%N)
(cd "$tmp/fan" && "$bin/cli/corvalle-cli" ping --wait 0 --timeout 3 > "$tmp/fan.out" 2> "$tmp/fan.err") || true
echo $(( ($(date +%s%N) - fan_start) / 1000000 )) > "$tmp/fan.ms"
stop_sink
fi

if want tick; then
echo "a window tick over 30 servers..." >&2
mkdir "$tmp/tick"
python3 bench/fanout_servers.py "$tmp/tick/ping.txt" 27 3 0 & sink_pid=$!
until [ -s "$tmp/tick/ping.txt" ]; do sleep 0.05; done
(cd "$tmp/tick" && "$bin/bench/window_tick") > "$tmp/tick.txt"
stop_sink
fi

if want everywhere; then
echo "50 blogs announced everywhere..." >&2
mkdir "$tmp/every"
python3 bench/announce_peers.py "$tmp/every" 50 & sink_pid=$!
until [ -s "$tmp/every/peers.json" ]; do sleep 0.05; done
python3 bench/announce_folder.py "$tmp/every" 50 fresh
every_start=$(date +%s%N)
"$bin/cli/corvalle-cli" -C "$tmp/every" ping --wait 0 --jobs 64 -q > "$tmp/every.out" 2> "$tmp/every.err" || true
echo $(( ($(date +%s%N) - every_start) / 1000000 )) > "$tmp/every.ms"
cp "$tmp/every/peers.json" "$tmp/every-peers.json"
stop_sink
fi

if want news; then
echo "--changed over 200 and 2000 blogs whose feeds answer 304..." >&2
for n in 200 2000; do
  mkdir "$tmp/news$n"
  python3 bench/announce_peers.py "$tmp/news$n" $n & sink_pid=$!
  until [ -s "$tmp/news$n/peers.json" ]; do sleep 0.05; done
  python3 bench/announce_folder.py "$tmp/news$n" $n known
  for round in 1 2 3 4 5; do
    /usr/bin/time -f "%e %M" -o "$tmp/news$n.time" "$bin/cli/corvalle-cli" -C "$tmp/news$n" ping --changed \
      --jobs 256 -q > "$tmp/news$n.out" 2> "$tmp/news$n.err" || true
    echo "$(cat "$tmp/news$n.time") $(wc -c < "$tmp/news$n.out")" >> "$tmp/news$n.runs"
  done
  [ -s "$tmp/news$n/pinglog.jsonl" ] && cp "$tmp/news$n/pinglog.jsonl" "$tmp/news$n.log"
  stop_sink
done
fi

if want first-run; then
echo "first runs over 1,000 and 2,000 new blogs..." >&2
rm -f "$tmp/peer.port"
python3 bench/first_run_peer.py "$tmp/peer.port" & peer_pid=$!
start_sink
until [ -s "$tmp/peer.port" ]; do sleep 0.05; done
for n in 1000 2000; do
  mkdir "$tmp/first$n"
  blog_file "$tmp/first$n" $n "http://127.0.0.1:$(cat "$tmp/peer.port")"
  printf 'http://127.0.0.1:%s/RPC2\r\n' "$port" > "$tmp/first$n/ping.txt"
done
# Taking turns, each run in a fresh copy of its folder (no announce.json, no log): the
# CPU of the corvalle-cli process alone. --wait 0, as a second's pause between blogs
# would only stretch the run.
cut -d' ' -f1 /proc/loadavg > "$tmp/first.load"
for round in 1 2 3 4 5; do
  order="1000 2000"; [ $((round % 2)) -eq 0 ] && order="2000 1000"
  for n in $order; do
    rm -rf "$tmp/first"
    cp -r "$tmp/first$n" "$tmp/first"
    /usr/bin/time -f "%U %S %e" -a -o "$tmp/first$n.times" "$bin/cli/corvalle-cli" -C "$tmp/first" ping --changed \
      --wait 0 --jobs 64 -q > /dev/null 2> "$tmp/first.err" || true
    ok=$(grep -c '"status":"ok"' "$tmp/first/pinglog.jsonl" 2> /dev/null || true)
    echo "${ok:-0}" >> "$tmp/first$n.ok"
  done
done
cut -d' ' -f1 /proc/loadavg >> "$tmp/first.load"
stop_sink
kill $peer_pid; wait $peer_pid 2>/dev/null || true; peer_pid=
fi

if want announce-json; then
echo "reading an announce.json of 40,000 blogs..." >&2
mkdir "$tmp/big"
python3 - "$tmp/big/announce.json" <<'BIG'
import json, sys
blogs = {}
for i in range(40000):
    site = "http://127.0.0.1:9/blog%d/" % i
    item = {"id": site + "p1", "link": site + "p1", "date": "2026-12-12T10:00:00Z",
            "taken": {"xmlrpc http://127.0.0.1:9/RPC2": "2026-12-12T10:00:00Z"}}
    blogs[site] = {"feed": site + "feed.xml", "feed_source": "set", "hubs": ["http://127.0.0.1:9/hub"],
                   "state": {"etag": '"v1"', "items": [item]}}
json.dump({"settings": {"ping.extended": True}, "blogs": blogs}, open(sys.argv[1], "w"), indent=2)
BIG
# Taking turns, each a whole process: corvalle-cli config, then Python's json.load.
for round in 1 2 3 4 5 6 7; do
  /usr/bin/time -f "%e" -a -o "$tmp/big-cli.times" "$bin/cli/corvalle-cli" -C "$tmp/big" config > /dev/null
  /usr/bin/time -f "%e" -a -o "$tmp/big-py.times" python3 -c 'import json, sys; json.load(open(sys.argv[1]))' \
    "$tmp/big/announce.json"
done
fi

if want hostile; then
echo "hostile answers..." >&2
mkdir "$tmp/hostile"
: > "$tmp/hostile.txt"
for mode in trailers headers; do
  python3 -u bench/hostile_server.py $mode > "$tmp/hostile-$mode.port" & sink_pid=$!
  until grep -q PORT "$tmp/hostile-$mode.port" 2>/dev/null; do sleep 0.05; done
  url="http://127.0.0.1:$(awk '{print $2}' "$tmp/hostile-$mode.port")/RPC2"
  for command in send collect; do
    if [ $command = send ]; then args=(send --server "$url" --site http://blog.example/ --title t); else args=(collect "$url"); fi
    (cd "$tmp/hostile" && /usr/bin/time -f "%e %M" -o "$tmp/time.txt" "$bin/cli/corvalle-cli" -C "$tmp/hostile" "${args[@]}" \
      > /dev/null 2> "$tmp/hostile-err.txt") || true
    read -r seconds peak_kb < <(tail -n 1 "$tmp/time.txt")
    echo "$mode $command $seconds $peak_kb $(grep -o 'response headers larger than [0-9]* KiB' "$tmp/hostile-err.txt" | head -n 1 | tr ' ' '_')" >> "$tmp/hostile.txt"
  done
  stop_sink
done
fi

if want window; then
echo "window..." >&2
BUILD_DIR=$build bash scripts/measure-window.sh > "$tmp/window.txt"
xvfb-run -a -s "-screen 0 800x600x24 -noreset" python3 scripts/measure-start-page.py "$build" 11 > "$tmp/start-page.txt"
fi

python3 - "$tmp" "$scope" "${sections[*]}" docs/performance.md <<'PY'
import datetime, json, os, platform, re, sys
tmp, scope, sections, out = sys.argv[1], sys.argv[2], sys.argv[3].split(), sys.argv[4]
today = datetime.date.today()


def path(name):
    return os.path.join(tmp, name)


def median_of(values):
    values = sorted(values)
    return values[len(values) // 2]


def verdict(ok_):
    return "meets the goal" if ok_ else "**misses the goal**"


def summary(name):
    """The run's summary line from its stderr, as code; none when it printed none (-q, all ok)."""
    lines = open(path(name)).read().splitlines()
    return f"`{lines[-1]}`" if lines and lines[-1].strip() else "(no summary line: with `-q` a run that is all ok prints none)"


# Each section's parts, in the file's order: (heading, text, headings it had before).
def bench_parts():
    bench = json.load(open(path("bench.json")))
    def median(name):
        for b in bench["benchmarks"]:
            if b["name"] == name + "_median":
                scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
                return b["real_time"] * scale
        raise KeyError(name)
    py = json.load(open(path("python.json")))
    enc_short, enc_long = median("BM_EncodeTitle_Short"), median("BM_EncodeTitle_1023Bytes")
    p1, p10 = median("BM_ParseItems/1"), median("BM_ParseItems/10")
    return [("Title encoding", f"""`EncodeTitle` (Shift_JIS to UTF-8 through iconv, then form encoding) against Python's
`urllib.parse.quote_plus` on the same titles, decoding from cp932 included on both sides
(Google Benchmark median of 5; Python `timeit`, best of 5).

| title | Corvalle | Python | Python / Corvalle |
|---|---|---|---|
| short (`日本の blog`, 11 bytes) | {enc_short:.0f} ns | {py['short']:.0f} ns | {py['short']/enc_short:.1f}x |
| 1023 bytes, kanji and ASCII | {enc_long/1000:.1f} µs | {py['long']/1000:.1f} µs | {py['long']/enc_long:.1f}x |
""", []), ("Item parsing", f"""`ParseItems` on generated RSS pages (median of 5).

| page | time | throughput |
|---|---|---|
| 1 MB | {p1/1e6:.2f} ms | {1/(p1/1e9):.0f} MB/s |
| 10 MB | {p10/1e6:.2f} ms | {10/(p10/1e9):.0f} MB/s |

10 MB takes {p10/p1:.1f} times as long as 1 MB (goal: at most 12): {verdict(p10/p1 <= 12)}.
The walk moves an offset through the page instead of cutting its front off at each item.
""", [])]


# Where the difference to the floor goes, as counted by hand with callgrind.
PINGS_PROFILE = """Where the difference goes, counted with callgrind (`valgrind --tool=callgrind`) on the
same commands (2026-12-14). Over 400 blogs `corvalle-cli` executes 116.5 million
instructions, the floor 97.9 million (1.19x); over 10,000 blogs 2,240 million against
2,023 million (1.11x), some 22,000 more per exchange. Over 10,000 blogs, in millions of
instructions:

| part | corvalle-cli | floor | more |
|---|---|---|---|
| libcurl's exchanges, `curl_multi_perform` | 1,064 | 1,066 | -2 |
| judging the answers | 360 | 346 | +14: expat's `XML_Parse` is 298 in both; the answer copied without its line feeds, and the result's texts |
| the log lines | 69 | 211 | -142: each line is written straight into text (`JsonObjectText`), where the floor fills and dumps an `ordered_json` |
| preparing each exchange | 203 | 155 | +48: `MakePingRequest` 52, `curl_easy_reset` 30 and `Transfer::Configure` 24 (every option set anew on a reset handle, where the floor sets the fixed ones once per server), `Transfer::Finish` 14; the floor's `ReadBlog` 74 and `Start` 81 |
| each blog's entry of `announce.json` | 69 | in `ReadBlog` | +69: `AnnounceFile::Blog` 41, `AnnounceState::From` 19, `DiscoveryDue` 9 |
| reading `announce.json` | 150 | 117 | +33: `AnnounceFile::Read`'s depth check and the document's check before the same parse |
| process start | 22 | 15 | +7: libsecret with GIO (accounts) and libxml2 with ICU (pages) are loaded, and, like every Debian library, bound at once |
| the run's own machinery | | | about +190: `ParallelExchanges::RunChained`'s queues, a result and a `std::function` call per answer, each blog's `BlogScope`, `Announcement` and `BlogReport` made and dropped, `DistinctSites`, and the allocations of all of these |

Over 400 blogs the fixed costs weigh more: the libraries' +7 million and OpenSSL's first
HMAC fetch for the log's server hash, 3.2 million once per run, are together 11% of the
floor's whole run. A run of 400 blogs cannot come within 1.10x of the floor while the
command line links the libraries its accounts and pages need; loading them only when
used would mean `dlopen` and function pointers of our own in place of the libraries'
headers. What remains per exchange is the run's general machinery, made alike for every
kind of target, where the floor does only what a ping needs."""


def pings_parts():
    runs = json.load(open(path("pings.json")))
    ok = int(open(path("pings-ok.txt")).read().split()[0] or 0)
    def figures(n, name):
        t = runs[str(n)][name]
        return median_of(t["wall"]), min(t["wall"]), median_of(t["cpu"])
    rows, ratios = {}, {}
    for n in (400, 10000):
        wall, best, cpu = figures(n, "floor")
        for name in runs[str(n)]:
            w, b, c = figures(n, name)
            rows[n, name] = f"{w*1000:.1f} ms | {w/n*1e6:.0f} µs | {b*1000:.1f} ms | {c*1000:.0f} ms"
        w, b, c = figures(n, "cli")
        # Each round's two runs met about the same load: their ratio, round by round.
        paired = median_of(x / y for x, y in zip(runs[str(n)]["cli"]["wall"], runs[str(n)]["floor"]["wall"]))
        ratios[n] = (w / wall, b / best, c / cpu, paired)
    r400, r10k = ratios[400], ratios[10000]
    load = runs["load"]
    noisy = ""
    if load[0] >= os.cpu_count():
        noisy = ("\nThe machine was busy with other work meanwhile: the times are longer than on a quiet\n"
                 "machine, and noisy.")
    if any(abs(r[0] - r[3]) > 0.05 for r in (r400, r10k)):
        noisy += ("\nThe two ratios disagree by more than 0.05: the machine's load changed while these\n"
                  "were measured, so take them as noisy.")
    return [("Pinging 400 and 10,000 blogs, against the floor", f"""`corvalle-cli ping --wait 0 -q` with 400 blogs and one server (`bench/ping_sink.cpp`, a
minimal C++ server on 127.0.0.1 answering each request with a fixed XML-RPC success),
against its floor, `bench/floor_client.cpp`: the work such a run cannot do without, with
the same libraries, and nothing more. It reads `rssdata.dat` (each URL and title through
iconv), `ping.txt`, and `announce.json` once with nlohmann::json; sends each blog to every
server at once over one curl multi handle, a fresh connection per exchange, with the same
request (the script checks that its first request is byte for byte the one
`corvalle-cli` sent); judges each answer with one expat parser, reset for each; and
appends one JSON line per exchange to a log. Each folder has had one run before, so
`announce.json` holds each blog's entry (looked for a feed at a closed port; none is
looked for again), as it does for every run after a first. A bare libcurl client
(`bench/curl_ping_client.cpp`, the saved request posted 400 times on one easy handle,
nothing read, judged or logged) and a raw socket client sending the same bytes are shown
for reference only. Each is timed as a whole process, start-up included, taking turns in
an order that turns each round; CPU is user + system time of the process.

| client | 400 pings, median | per ping | best of 21 | CPU, median |
|---|---|---|---|---|
| `corvalle-cli ping --wait 0 -q` | {rows[400, 'cli']} |
| floor | {rows[400, 'floor']} |
| bare libcurl client (reference) | {rows[400, 'curl']} |
| raw socket client (reference) | {rows[400, 'raw']} |

The same over 10,000 blogs (11 rounds):

| client | 10,000 pings, median | per ping | best of 11 | CPU, median |
|---|---|---|---|---|
| `corvalle-cli ping --wait 0 -q` | {rows[10000, 'cli']} |
| floor | {rows[10000, 'floor']} |

| run | median, to the floor | best | CPU, median | round by round, median | goal |
|---|---|---|---|---|---|
| 400 blogs | {r400[0]:.2f}x | {r400[1]:.2f}x | {r400[2]:.2f}x | {r400[3]:.2f}x | at most 1.10x: {verdict(max(r400[0], r400[3]) <= 1.10)} |
| 10,000 blogs | {r10k[0]:.2f}x | {r10k[1]:.2f}x | {r10k[2]:.2f}x | {r10k[3]:.2f}x | at most 1.10x: {verdict(max(r10k[0], r10k[3]) <= 1.10)} |

The goal holds when both the ratio of the medians and the median of the ratios round by
round (the two runs of a round met about the same load) are within it (load average
{load[0]:.2f} before the rounds, {load[1]:.2f} after, on {os.cpu_count()} cores).{noisy}

All {ok} answers of the first run were judged `ok`, and every timed run of both exited 0
(every answer `ok`).

{PINGS_PROFILE}
""", ["Pinging 400 blogs"])]


def fanout_parts():
    fan_ms = int(open(path("fan.ms")).read())
    return [("Pinging 5 blogs to 30 servers at once", f"""`corvalle-cli ping --wait 0 --timeout 3` with 5 blogs and 30 servers on 127.0.0.1
(`bench/fanout_servers.py`): 25 answer after 50 to 400 ms, 3 accept and never answer, 2
refuse. Sending each blog to all servers at once cannot take less than 5 × 3 s = 15 s,
the silent servers' time-out once per blog. One after the other it would take about
5 × (5.6 s + 9 s).

| run | time | goal |
|---|---|---|
| 5 × 30 exchanges | {fan_ms/1000:.1f} s ({fan_ms/15000:.2f}x the 15 s limit) | at most 1.2x: {verdict(fan_ms <= 18000)} |

{summary("fan.err")}
""", [])]


def tick_parts():
    tick_ms, tick_ok, tick_fault, tick_error = (int(a) for a in open(path("tick.txt")).read().split()[:4])
    return [("A window tick over 30 servers", f"""One tick of the window's sender (`bench/window_tick.cpp`: the worker the window hands
each blog to, with the window's own bounds: connect 10 s, 30 s in all) over 30 servers on
127.0.0.1 (`bench/fanout_servers.py`): 27 answer after 50 to 400 ms, 3 accept and never
answer. The slowest exchange is a silent server's, which ends at the 30 s time-out; the
tick sends to every server at once, so it cannot take less.

| tick | time | goal |
|---|---|---|
| 30 servers, 3 silent | {tick_ms/1000:.2f} s ({tick_ms/30000:.3f}x the slowest exchange, 30 s) | at most 1.2x: {verdict(tick_ms <= 36000)} |

{tick_ok} servers took the ping; {tick_error} ended at the time-out.
""", [])]


def everywhere_parts():
    every_ms = int(open(path("every.ms")).read())
    peers = json.load(open(path("every-peers.json")))
    # Each blog's slowest target: a server (a refused extendedPing and its ping count as two
    # exchanges), or the feed read and then the hub, or the feed, the key check and IndexNow.
    servers = [d * (2 if i >= len(peers["server_delays"]) - peers["classic"] else 1)
               for i, d in enumerate(peers["server_delays"])]
    every_floor = sum(max(max(servers), f + peers["hub_delay"], f + peers["indexnow_delay"]) for f in peers["feed_delays"])
    return [("Announcing 50 blogs everywhere", f"""`corvalle-cli ping --wait 0 --jobs 64` over 50 blogs, each with its feed and an IndexNow
key, against peers on 127.0.0.1 with set latencies (`bench/announce_peers.py`): 10 ping
servers answering after 50 to 365 ms, the last two refusing `extendedPing` so that the
classic ping follows; each blog's feed answering after 50 to 400 ms; the hub its feed
names (120 ms) and the IndexNow endpoint (150 ms), after the key check. Each blog's
targets go out together; the floor is the sum over blogs of each blog's slowest target,
a fallback counting as its two exchanges and a hub or IndexNow as the feed read before
it ({every_floor:.1f} s here).

| run | time | goal |
|---|---|---|
| 50 blogs × 13 targets | {every_ms/1000:.1f} s ({every_ms/1000/every_floor:.3f}x the floor) | at most 1.2x: {verdict(every_ms/1000 <= 1.2 * every_floor)} |

{summary("every.err")}
""", [])]


def news_parts():
    def news(n):
        runs = [l.split() for l in open(path("news%d.runs" % n))]
        seconds = sorted(float(r[0]) for r in runs)
        rss = sorted(int(r[1]) for r in runs)
        printed = sum(int(r[2]) for r in runs)
        return seconds[len(seconds) // 2], rss[len(rss) // 2], printed
    news200, rss200, out200 = news(200)
    news2000, rss2000, out2000 = news(2000)
    slowest_feed = 0.40
    news_goal = 1.2 * slowest_feed + 0.2
    pings_sent = sum(os.path.exists(path("news%d.log" % n)) for n in (200, 2000))
    per_blog_kb = (rss2000 - rss200) / 1800
    return [("Announcing only news: feeds that answer 304", f"""`corvalle-cli ping --changed --jobs 256 -q` over 200 blogs whose feeds (on 127.0.0.1,
answering after 50 to 400 ms) answer 304 to the stored ETag, with every entry already
taken by every target; median of 5 runs, each a whole process. Then the same with
2,000 blogs, for the memory each blog costs (peak resident memory, `/usr/bin/time`).

| measure | figure | goal |
|---|---|---|
| wall time, 200 blogs | {news200:.2f} s | at most 1.2 × 0.40 s + 0.2 s = {news_goal:.2f} s: {verdict(news200 <= news_goal)} |
| wall time, 2,000 blogs | {news2000:.2f} s | |
| pings sent | {pings_sent} runs wrote lines to the log; {out200 + out2000} bytes printed with `-q` | none: {verdict(pings_sent == 0 and out200 + out2000 == 0)} |
| peak RSS, 200 / 2,000 blogs | {rss200/1024:.1f} MB / {rss2000/1024:.1f} MB | |
| growth per blog | {per_blog_kb:.1f} KB | at most 50 KB: {verdict(per_blog_kb <= 50)} |
""", [])]


def first_run_parts():
    def runs(n):
        times = [[float(v) for v in l.split()] for l in open(path("first%d.times" % n)) if l.strip()
                 and not l.startswith("Command")]
        ok = [int(l) for l in open(path("first%d.ok" % n)) if l.strip()]
        return median_of(u + s for u, s, _ in times), median_of(e for _, _, e in times), ok, len(times)
    cpu1, wall1, ok1, count = runs(1000)
    cpu2, wall2, ok2, _ = runs(2000)
    all_sent = all(k == 1000 for k in ok1) and all(k == 2000 for k in ok2)
    sent = ("every run announced every blog" if all_sent
            else f"**not every blog was announced**: {', '.join(map(str, ok1))} of 1,000; {', '.join(map(str, ok2))} of 2,000")
    ratio = cpu2 / cpu1
    load = [float(l) for l in open(path("first.load"))]
    busy = (f"\nLoad average {load[0]:.2f} before the runs, {load[-1]:.2f} after, on {os.cpu_count()} cores"
            + ("." if load[0] < os.cpu_count() else
               ":\nthe machine was busy with other work meanwhile, so take these figures as noisy."))
    return [("A first run over new blogs: CPU", f"""`corvalle-cli ping --changed --wait 0 --jobs 64 -q` in a folder of N blogs it has never
seen (no `announce.json`, no log): it looks at each blog's page for its feed, reads the
feed (one item, dated an hour ago), and announces that item to one ping server
(`bench/ping_sink.cpp`). Pages and feeds come from `bench/first_run_peer.py` on 127.0.0.1,
which answers at once. The figure is the user + system CPU of the `corvalle-cli` process
alone (`/usr/bin/time`), median of {count} runs for each N, taking turns, each in a fresh copy
of its folder. `--wait 0`: the default second between blogs costs no CPU and would only
make a run of 2,000 blogs last over half an hour.

| blogs | CPU (user + system), median | wall time, median |
|---|---|---|
| 1,000 | {cpu1:.2f} s | {wall1:.2f} s |
| 2,000 | {cpu2:.2f} s | {wall2:.2f} s |

2,000 new blogs cost {ratio:.2f}x the CPU of 1,000 (goal: at most 2.2x):
{verdict(ratio <= 2.2 and all_sent)}; {sent}.{busy}

Counted with callgrind (`valgrind --tool=callgrind`, 2026-12-13), the same command over
1,000 and 2,000 new blogs executes 1,121 and 2,211 million instructions (1.97x): about
1.09 million per blog, and some 30 million for the run itself: a first run's work grows
with the list, not faster. The CPU time's ratio moves around that with the machine's
load (from 1.8x to 2.2x in repeated runs on this shared machine the same day).
""", [])]


def announce_json_parts():
    def median_file(name):
        return median_of(float(l) for l in open(path(name)) if l.strip() and not l.startswith("Command"))
    big_cli, big_py = median_file("big-cli.times"), median_file("big-py.times")
    return [("Reading announce.json", f"""`corvalle-cli config` on an `announce.json` of 40,000 blogs (21 MB, one stored entry
each), against `python3 -c 'import json; json.load(...)'` on the same file; median of 7
runs each, taking turns, each a whole process. The file is read in linear time: its
depth is checked in one pass, then parsed without a callback.

| measure | corvalle-cli config | Python json.load | goal |
|---|---|---|---|
| wall time | {big_cli:.2f} s | {big_py:.2f} s | at most 2x: {big_cli / big_py:.2f}x, {verdict(big_cli <= 2 * big_py)} |
""", [])]


def hostile_parts():
    hostile = [l.split() for l in open(path("hostile.txt"))]
    hostile_rows = "\n".join(f"| {m} | `{c}` | {float(sec):.2f} s | {int(kb) / 1024:.1f} MB | {' '.join(rest).replace('_', ' ') or '**not ended at the cap**'} |"
                             for m, c, sec, kb, *rest in hostile)
    return [("Hostile answers", f"""`bench/hostile_server.py` answers with the start of a response and then sends lines for
ever: trailer lines after the last chunk of a chunked body, or header lines that never
end. Each command's wall time and peak resident memory (`/usr/bin/time`):

| server sends for ever | command | time | peak RSS | how it ended |
|---|---|---|---|---|
{hostile_rows}
""", [])]


def window_parts():
    def window(name, key):
        values = sorted(int(dict(re.findall(r"(\w+)=(\d+)", l))[key])
                        for l in open(path("window.txt")) if l.split(" ")[0] == name)
        return values[len(values) // 2]
    start, floor_start = window("corvalle", "startup_ms"), window("floor", "startup_ms")
    pss, floor_pss = window("corvalle", "pss_tree_mb"), window("floor", "pss_tree_mb")
    rss, floor_rss = window("corvalle", "peak_rss_mb"), window("floor", "peak_rss_mb")
    blogs2, blogs20000 = window("blogs2", "startup_ms"), window("blogs20000", "startup_ms")
    page = open(path("start-page.txt")).read()
    loaded, floor_loaded = (int(v) for v in re.search(r"page loaded: corvalle (\d+) ms, floor (\d+) ms", page).groups())
    loaded_pairs = float(re.search(r"runs' ratios: ([\d.]+)x", page).group(1))
    loaded_ok = loaded <= 1.1 * floor_loaded and loaded_pairs <= 1.1
    return [("The window", f"""`bash scripts/measure-window.sh` on Xvfb with the demo data, side by side with its floor
(`bench/webview_floor.c`: a bare GTK 3 window holding one WebKitGTK view that loads the
same start page), taking turns, 5 runs each, medians: the time from start to the window
being mapped (the window is shown first and makes its web view, which starts loading the
start page, right after, before its controls are first drawn; the floor maps with its
view made), and 3 s later
the proportional set size of the whole process tree (the program and WebKit's web and
network processes). `scripts/measure-start-page.py`, 11 runs each taking turns, times
start to the start page loaded: the page is served over loopback and tells the server
when its load event fires (median of the runs' ratios: {loaded_pairs:.2f}x).

| measure | Corvalle | floor | ratio | goal |
|---|---|---|---|---|
| start to start page loaded | {loaded} ms | {floor_loaded} ms | {loaded/floor_loaded:.2f}x | at most 1.1x: {verdict(loaded_ok)} |
| start to window mapped | {start} ms | {floor_start} ms | {start/floor_start:.2f}x | at most 1.2x: {verdict(start <= 1.2 * floor_start)} |
| PSS of the process tree | {pss} MB | {floor_pss} MB | {pss/floor_pss:.2f}x | at most 1.1x: {verdict(pss <= 1.1 * floor_pss)} |
| peak RSS, main process | {rss} MB | {floor_rss} MB | {rss/floor_rss:.2f}x | |

Start-up with a long blog list (same window, same start page):

| blogs | start to window mapped | goal |
|---|---|---|
| 2 | {blogs2} ms | |
| 20,000 | {blogs20000} ms | at most 1 s more than 2 blogs: {verdict(blogs20000 - blogs2 <= 1000)} |
""", [])]


def found_parts():
    return [("What was found and removed, and what remains", """- **Fan-out.** Each blog goes to every server at once (one runner for the whole run),
  so a run costs the slowest server's time once per blog instead of the sum of all servers'.
- **Per-ping costs found with callgrind and cut** (instructions for the 400-ping run,
  103 M before, about 95 M after): an iconv descriptor opened for every conversion (now
  one per thread and direction), an expat parser created for every answer (now one per
  thread, reset), every server URL parsed again for every blog (now once per run),
  JSON escaping byte by byte (now by runs of plain bytes), and each site, title and
  server converted to UTF-8 per exchange (now once per blog or run). The CLI writes no
  scratch file.
- **Against the floor that does the job's work** (instructions over 2,000 pings, 518 M
  before, 470 M after, the floor 420 M): each log line filled into an `ordered_json` and
  dumped (now written straight into text, bytes checked equal to the library's), an
  answer's line feeds dropped a byte at a time, each header line searched for line
  breaks a byte at a time, the title's encoding grown a byte at a time (now memchr,
  memcpy and one allocation), and announce.json's settings and path made again for every
  blog (now once per run).
- **One engine.** Every exchange goes through libcurl, which judges answers one way and
  reaches a host with a dead IPv6 address through its IPv4 one after about 200 ms.
  Against a raw socket client libcurl's set-up per connection costs some 30-40 µs per
  ping (about twenty system calls where the exchange needs six), which is nothing beside
  a real server's 50-400 ms round trip. The yardstick is the floor, which uses libcurl
  as the run does and does the run's other essential work too.
- **One path for the window.** A window tick hands its blog to the same per-blog sender
  as `corvalle-cli ping`: every server at once, so a tick with silent servers costs one
  time-out, not one per silent server.
- **One system call per blog record** when the blog file was read (now large reads
  straight into the records), and **a call for randomness per answer** from expat's
  hash salt (now salted from one random seed per thread).
- **What remains** is process start: libcurl's chain of about 30 shared libraries
  (OpenSSL, GnuTLS through LDAP, Kerberos, SSH, RTMP) costs about 6 ms before `main`,
  which the raw client does not pay.
- **Window start-up and memory.** Most of the main process's resident memory is what
  WebKitGTK maps in any program (Mesa's `libLLVM` and `swrast`, loaded when the web view
  opens an EGL display), so the window is measured against a bare WebKitGTK window. The
  blog list is drawn by us on demand (a virtual list), so 20,000 blogs cost their reading
  and conversion, not 20,000 widget rows; what grows with the list is the records kept
  twice (the list and the copy a merged save starts from).
- **Where the window's start-up went** (timestamps in a scratch build, three runs on a
  quiet machine, from the process's start): `main` at 68-72 ms against the floor's 53-55
  (wx's libraries and libcurl's chain), wx's start with GTK's to 119-124 ms (the floor's
  `gtk_init` ends at 102-107), the dialog's controls from XRC 21-36 ms, labels fitted to
  their text 3-8 ms, the blog list 2-5 ms, the files read 1-5 ms, the window shown 3-11
  ms; then the web view, made and loading the start page, 55-60 ms (the floor's window,
  view and load take 45-60 ms, all before its window maps).
- **Which comes first.** The web view was once made after the first paint, which started
  WebKit's processes a quarter of a second after the floor's (start page loaded at 1.27x
  the floor); it is now made right after the window is shown, before the first paint
  (1.22x). Making it first of all, in a hidden holder window that the pane takes over
  once the window is shown, was built and measured (2026-12-14): side by side, taking
  turns, the page loaded 25 ms sooner (386 ms against 411, 1.13-1.16x the floor), but the
  window mapped at 243 ms instead of 158 (1.44x the floor), since the view and the
  controls are both made on GTK's one thread and whichever comes first delays the other.
  Neither order meets both goals; the window shows first, which keeps the one it meets.
  Starting WebKit's network process early (`webkit_web_context_prefetch_dns`) made the
  page 6% later, not sooner: it only took a core from the window's own start.
- **What remains** over the floor is wx's libraries and libcurl's chain before `main`
  (14-18 ms; loading libcurl only for the first ping would mean `dlopen` of our own) and
  the dialog's controls (about 45 ms), the price of a wxWidgets dialog, all before the web
  view can start.
""", [])]


PARTS = [("bench", bench_parts), ("pings", pings_parts), ("fanout", fanout_parts), ("tick", tick_parts),
         ("everywhere", everywhere_parts), ("news", news_parts), ("first-run", first_run_parts),
         ("announce-json", announce_json_parts), ("hostile", hostile_parts), ("window", window_parts),
         (None, found_parts)]
# Every heading the file may hold, in order, with those it had before.
ORDER = ["Title encoding", "Item parsing", "Pinging 400 and 10,000 blogs, against the floor", "Pinging 400 blogs",
         "Pinging 5 blogs to 30 servers at once", "A window tick over 30 servers", "Announcing 50 blogs everywhere",
         "Announcing only news: feeds that answer 304", "A first run over new blogs: CPU", "Reading announce.json",
         "Hostile answers", "The window", "What was found and removed, and what remains"]
made = [part for key, parts in PARTS if key is None or key in sections for part in parts()]
if scope == "partial":
    note = f"_Measured on its own on {today}: `bash scripts/perf-report.sh {' '.join(sections)}`._\n\n"
    made = [(h, text if h == ORDER[-1] else note + text, was) for h, text, was in made]

if scope == "whole":
    intro = f"""# Performance

Measured {today} on {platform.machine()}, {os.cpu_count()} cores, with
`bash scripts/perf-report.sh` (which wrote this file). Figures are medians or best of
several runs as noted; the machine is shared, so expect a few percent of noise.
"""
    kept = []
else:
    # The file as it is, cut at its headings; the parts measured now replace theirs.
    intro, kept = "", []
    for line in open(out, encoding="utf-8").read().splitlines(keepends=True):
        if line.startswith("## "):
            kept.append([line[3:].strip(), ""])
        elif kept:
            kept[-1][1] += line
        else:
            intro += line
    kept = [[h, body.strip("\n") + "\n"] for h, body in kept]
for heading, text, was in made:
    at = next((i for i, (h, _) in enumerate(kept) if h == heading or h in was), None)
    if at is not None:
        kept[at] = [heading, text]
        continue
    rank = ORDER.index(heading)
    at = sum(1 for h, _ in kept if h in ORDER and ORDER.index(h) < rank)
    kept.insert(at, [heading, text])
with open(out, "w", encoding="utf-8") as f:
    f.write(intro.rstrip("\n") + "\n")
    for heading, text in kept:
        f.write(f"\n## {heading}\n\n{text.strip(chr(10))}\n")
PY
echo "wrote docs/performance.md" >&2
