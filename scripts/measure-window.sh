#!/usr/bin/env bash
# Measures the window against its floor (bench/webview_floor.c: a bare GTK 3 window with
# one WebKitGTK view loading the same start page), side by side on a private Xvfb,
# taking turns: the time from start to the window being mapped, and 3 s later the
# proportional set size (PSS) of the whole process tree (the program and WebKit's
# processes) and the main process's peak RSS. Also the window's start-up with 2 and
# with 20,000 blogs. Prints one line per run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}  # the build folder
cmake --build "$build" -j"$(nproc)" --target corvalle corvalle-cli webview_floor >/dev/null
bin=$(cd "$build" && pwd)
bash scripts/make-demo.sh demo
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for n in 2 20000; do
  mkdir "$tmp/blogs$n"
  cp demo/toolinfo.dat "$tmp/blogs$n/"
  python3 - "$tmp/blogs$n/rssdata.dat" "$n" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    for i in range(int(sys.argv[2])):
        f.write(("http://blog%05d.example.jp/" % i).encode().ljust(1024, b"\0")
                + ("ブログ その%d" % i).encode("cp932").ljust(1024, b"\0") + b"\0" * 64)
PY
done
page="file://$PWD/demo/start_page.html"
xvfb-run -a -s "-screen 0 800x600x24 -noreset" bash -c '
  page=$1 tmp=$2 bin=$3
  tree_pss_kb() {  # the process and all its descendants
    local total=0 p
    for p in $1 $(pgrep -P $1) $(for c in $(pgrep -P $1); do pgrep -P $c; done); do
      total=$(( total + $(awk "/^Pss:/ {print \$2}" /proc/$p/smaps_rollup 2>/dev/null || echo 0) ))
    done
    echo $total
  }
  measure() {  # NAME DIR COMMAND...
    local name=$1 dir=$2; shift 2
    local start=$(date +%s%N)
    (cd "$dir" && exec "$@") & local pid=$!
    until [ -n "$(xdotool search --onlyvisible --pid $pid 2>/dev/null)" ]; do
      if ! kill -0 $pid 2>/dev/null || [ $(( $(date +%s%N) - start )) -gt 20000000000 ]; then
        echo "$name: did not show within 20 s" >&2; kill $pid 2>/dev/null; return 0; fi
      sleep 0.005
    done
    local shown=$(date +%s%N)
    sleep 3
    local pss=$(tree_pss_kb $pid) hwm=$(awk "/VmHWM/ {print \$2}" /proc/$pid/status)
    kill $pid; wait $pid 2>/dev/null || true
    echo "$name startup_ms=$(( (shown - start) / 1000000 )) pss_tree_mb=$(( pss / 1024 )) peak_rss_mb=$(( hwm / 1024 ))"
  }
  for run in 1 2 3 4 5; do
    if [ $((run % 2)) -eq 1 ]; then
      measure corvalle demo "$bin/app/corvalle" .; measure floor demo "$bin/bench/webview_floor" "$page"
    else
      measure floor demo "$bin/bench/webview_floor" "$page"; measure corvalle demo "$bin/app/corvalle" .
    fi
    measure blogs2 "$tmp/blogs2" "$bin/app/corvalle" .
    measure blogs20000 "$tmp/blogs20000" "$bin/app/corvalle" .
  done' _ "$page" "$tmp" "$bin"
