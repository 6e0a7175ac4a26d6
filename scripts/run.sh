#!/usr/bin/env bash
# Installs what is missing, builds, prepares a demo working folder and starts the
# window there. Everything the demo announces to runs on this machine, started here on
# free ports and stopped when the window closes: an XML-RPC server that knows
# weblogUpdates.extendedPing, one that knows only weblogUpdates.ping (Python's
# xmlrpc.server), and a blog whose feed names a WebSub hub, with the hub and an IndexNow
# endpoint (tests/announce_peer.py). One press of Ping shows every kind of target.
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
peers=()
trap 'kill "${peers[@]}" 2>/dev/null' EXIT
python3 -u tests/ping_server.py ok > demo/extended-server.log 2>&1 & peers+=($!)
python3 -u tests/ping_server.py ok ping-only > demo/classic-server.log 2>&1 & peers+=($!)
python3 -u tests/announce_peer.py --title "ローカルの日記" --key corvalle-demo-key > demo/blog-peer.log 2>&1 & peers+=($!)
port() {
  for _ in $(seq 100); do grep -q '^PORT ' "$1" && break; sleep 0.05; done
  awk '/^PORT / {print $2; exit}' "$1"
}
extended=$(port demo/extended-server.log) classic=$(port demo/classic-server.log) blog=$(port demo/blog-peer.log)
[ -n "$extended" ] && [ -n "$classic" ] && [ -n "$blog" ] || { echo "the demo's peers did not start" >&2; exit 1; }
DEMO_BLOG="http://127.0.0.1:$blog" bash scripts/make-demo.sh demo \
  "http://127.0.0.1:$extended/RPC2" "http://127.0.0.1:$classic/RPC2"
echo "demo peers on 127.0.0.1: ping servers $extended (extendedPing) and $classic (ping only), blog, hub and IndexNow $blog"
echo "their calls: demo/*.log"
cd demo
../build/app/corvalle .
