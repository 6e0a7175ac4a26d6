#!/usr/bin/env bash
# Measures the window on the demo data, on a private Xvfb: the time from start to the
# window being mapped, and the main process's peak resident memory (and its
# proportional share) once the browser pane has loaded its page. Three runs.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build -j"$(nproc)" --target corvalle corvalle-cli >/dev/null
bash scripts/make-demo.sh demo
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  cd demo
  for run in 1 2 3; do
    start=$(date +%s%N)
    ../build/app/corvalle & pid=$!
    shown_ok=1
    until [ -n "$(xdotool search --onlyvisible --pid $pid 2>/dev/null)" ]; do
      if ! kill -0 $pid 2>/dev/null || [ $(( $(date +%s%N) - start )) -gt 20000000000 ]; then shown_ok=0; break; fi
      sleep 0.01
    done
    if [ $shown_ok -eq 0 ]; then
      echo "run $run: the window did not show within 20 s" >&2
      kill $pid 2>/dev/null; wait $pid 2>/dev/null || true
      continue
    fi
    shown=$(date +%s%N)
    sleep 3
    hwm=$(awk "/VmHWM/ {print \$2}" /proc/$pid/status)
    pss=$(awk "/^Pss:/ {print \$2}" /proc/$pid/smaps_rollup)
    kill $pid; wait $pid 2>/dev/null || true
    echo "run $run: startup_ms=$(( (shown - start) / 1000000 )) peak_rss_mb=$((hwm / 1024)) pss_mb=$((pss / 1024))"
  done'
