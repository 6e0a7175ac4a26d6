#!/usr/bin/env bash
# Installs what is missing, builds, prepares a demo working folder and starts the
# window there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target corvalle corvalle-cli
bash scripts/make-demo.sh demo
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "corvalle: no display to show the window on (set DISPLAY, or run under xvfb-run)" >&2
  exit 1
fi
cd demo
exec ../build/app/corvalle
