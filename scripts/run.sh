#!/usr/bin/env bash
# Installs what is missing, builds, prepares a demo working folder and starts the
# window there. The demo's only ping server is a small XML-RPC server on this machine
# (Python's xmlrpc.server), started here on a free port and stopped when the window
# closes, so pressing Ping shows real answers and touches nobody.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target corvalle corvalle-cli
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "corvalle: no display to show the window on (set DISPLAY, or run under xvfb-run)" >&2
  exit 1
fi
mkdir -p demo
python3 -u tests/ping_server.py ok > demo/demo-server.log 2>&1 & server=$!
trap 'kill $server 2>/dev/null' EXIT
for _ in $(seq 100); do grep -q '^PORT ' demo/demo-server.log && break; sleep 0.05; done
port=$(awk '/^PORT / {print $2; exit}' demo/demo-server.log)
[ -n "$port" ] || { echo "the demo ping server did not start" >&2; exit 1; }
bash scripts/make-demo.sh demo "http://127.0.0.1:$port/RPC2"
echo "demo ping server on 127.0.0.1:$port (its calls: demo/demo-server.log)"
cd demo
../build/app/corvalle .
