#!/usr/bin/env bash
# Takes a screenshot of the window on the demo data, on a private Xvfb.
# Usage: scripts/screenshot.sh [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-shot.png}")
cmake --build build -j"$(nproc)" --target corvalle corvalle-cli >/dev/null
bash scripts/make-demo.sh demo
xvfb-run -a -s "-screen 0 800x600x24 -noreset" bash -c '
  cd demo
  ../build/app/corvalle & pid=$!
  xdotool search --sync --onlyvisible --pid $pid >/dev/null
  sleep 3
  import -window root "$0"
  kill $pid' "$out"
echo "$out"
