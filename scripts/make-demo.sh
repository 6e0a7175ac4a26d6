#!/usr/bin/env bash
# Prepares a demo working folder (default: demo/) for the window: a tool information
# file pointing at the shipped start page and two blogs, kept when already there, and a
# server list naming only SERVER_URL (default: a local port nobody listens on), so the
# demo never pings anyone on the network.
# Usage: scripts/make-demo.sh [FOLDER [SERVER_URL]]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cli="$root/build/cli/corvalle-cli"
dir=${1:-demo}
server=${2:-}
mkdir -p "$dir"
cp resources/start_page.html "$dir/start_page.html"
cd "$dir"
[ -f toolinfo.dat ] || "$cli" toolinfo create --title "Corvalle - ブログ更新Ping送信" \
  --start-page "file://$PWD/start_page.html"
if [ -n "$server" ]; then
  printf '%s\r\n' "$server" > ping.txt
elif [ ! -f ping.txt ]; then
  printf 'http://127.0.0.1:9/RPC2\r\n' > ping.txt
fi
if [ ! -f rssdata.dat ]; then
  "$cli" blogs add "http://example.com/blog/" "サンプルの日記"
  "$cli" blogs add "http://example.org/news/" "Example News"
fi
