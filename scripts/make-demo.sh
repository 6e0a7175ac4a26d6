#!/usr/bin/env bash
# Prepares a demo working folder (default: demo/) for the window: a tool information
# file pointing at the shipped start page, two public ping servers and two blogs.
# Files already there are kept.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cli="$root/build/cli/corvalle-cli"
dir=${1:-demo}
mkdir -p "$dir"
cp resources/start_page.html "$dir/start_page.html"
cd "$dir"
[ -f toolinfo.dat ] || "$cli" toolinfo create --title "Corvalle - ブログ更新Ping送信" \
  --start-page "file://$PWD/start_page.html"
[ -f ping.txt ] || printf 'http://rpc.pingomatic.com/\r\nhttp://blogsearch.google.com/ping/RPC2\r\n' > ping.txt
if [ ! -f rssdata.dat ]; then
  "$cli" blogs add "http://example.com/blog/" "サンプルの日記"
  "$cli" blogs add "http://example.org/news/" "Example News"
fi
