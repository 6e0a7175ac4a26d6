#!/usr/bin/env bash
# Prepares a demo working folder (default: demo/) for the window: a tool information
# file pointing at the shipped start page, two example blogs (kept when already there)
# marked as having no feed, and a server list naming only the SERVER_URLs given
# (default: a local port nobody listens on), so the demo never reaches the network.
# With DEMO_BLOG set to the address of tests/announce_peer.py, the folder also gets that
# local blog, found with its feed, an IndexNow key and the peer as IndexNow's endpoint.
# Usage: [DEMO_BLOG=http://127.0.0.1:PORT] [BUILD_DIR=build] scripts/make-demo.sh [FOLDER [SERVER_URL...]]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}
[[ $bin = /* ]] || bin=$PWD/$bin
dir=${1:-demo}
shift || true
mkdir -p "$dir"
cp resources/start_page.html "$dir/start_page.html"
cd "$dir"
cli() { "$bin/cli/corvalle-cli" -C "$PWD" "$@"; }
[ -f toolinfo.dat ] || cli toolinfo create --title "Corvalle - ブログ更新Ping送信" \
  --start-page "file://$PWD/start_page.html"
if [ $# -gt 0 ]; then
  printf '%s\r\n' "$@" > ping.txt
elif [ ! -f ping.txt ]; then
  printf 'http://127.0.0.1:9/RPC2\r\n' > ping.txt
fi
if [ ! -f rssdata.dat ]; then
  cli blogs add "http://example.com/blog/" "サンプルの日記" 2>/dev/null || true
  cli blogs add "http://example.org/news/" "Example News" 2>/dev/null || true
fi
# The example blogs are not on this machine: no page of theirs is ever fetched.
cli blogs set "http://example.com/blog/" --feed none >/dev/null 2>&1 || true
cli blogs set "http://example.org/news/" --feed none >/dev/null 2>&1 || true
if [ -n "${DEMO_BLOG:-}" ]; then
  # A local blog of an earlier demo had another port: it goes, the new one comes.
  while read -r index url _; do
    case "$url" in http://127.0.0.1:*/blog/) cli blogs remove "$index" >/dev/null ;; esac
  done < <(cli blogs | sort -rn)
  cli blogs add "$DEMO_BLOG/blog/" "ローカルの日記" >/dev/null
  cli blogs set "$DEMO_BLOG/blog/" --indexnow-key corvalle-demo-key >/dev/null
  cli config indexnow.endpoint "$DEMO_BLOG/indexnow"
fi
