#!/usr/bin/env bash
# Takes the screenshots of the README on demo data, on a private Xvfb under openbox:
# the main window, the message at the end of a run that did not go well, 「送信結果」,
# the detail box of one of its rows (the whole screen), 送信先サーバー (with a ranking
# site, masked), 「ブログの設定」 and 「SNSアカウント」 (an account of each kind, kept by the
# command line in the demo's own credentials file). The run goes to three servers of this machine:
# one that takes the ping, one that refuses it and one that is not there; the demo's
# local blog (tests/announce_peer.py) adds its feed, its hub and IndexNow.
# Usage: [BUILD_DIR=build] scripts/screenshot.sh [FOLDER]   (default: docs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-docs}")
mkdir -p "$out"
build=$(realpath -m "${BUILD_DIR:-build}")
cmake --build "$build" -j2 --target corvalle corvalle-cli >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/corvalle-shots.XXXXXX")
servers=()
trap 'kill "${servers[@]}" 2>/dev/null; rm -rf "$work"' EXIT
for mode in ok flerror; do
  python3 -u tests/ping_server.py "$mode" > "$work/server-$mode.log" 2>&1 & servers+=($!)
done
python3 -u tests/announce_peer.py --title "ローカルの日記" --key corvalle-demo-key > "$work/server-blog.log" 2>&1 & servers+=($!)
for mode in ok flerror blog; do
  for _ in $(seq 100); do grep -q '^PORT ' "$work/server-$mode.log" && break; sleep 0.05; done
done
port() { awk '/^PORT / {print $2; exit}' "$work/server-$1.log"; }
DEMO_BLOG="http://127.0.0.1:$(port blog)" bash scripts/make-demo.sh "$work/demo" >/dev/null
printf 'http://127.0.0.1:%s/RPC2\r\nhttp://127.0.0.1:%s/RPC2\r\nhttp://127.0.0.1:9/RPC2\r\n' \
  "$(port ok)" "$(port flerror)" > "$work/demo/ping.txt"

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
# No session bus: the demo's secrets go to its own credentials file, never a keyring.
export XDG_CONFIG_HOME="$work/home/.config" DBUS_SESSION_BUS_ADDRESS= XDG_RUNTIME_DIR=
printf 'demo-token\n' | "$build/cli/corvalle-cli" -C "$work/demo" accounts add mastodon mastodon \
  --instance https://mastodon.example >/dev/null
printf 'demo-app-password\n' | "$build/cli/corvalle-cli" -C "$work/demo" accounts add bluesky bluesky \
  --handle diary.bsky.social >/dev/null
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash -s "$root" "$out" "$work/demo" "$build" <<'SHOTS'
set -euo pipefail
root=$1 out=$2 demo=$3 build=$4
openbox --sm-disable >/dev/null 2>&1 &
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
cd "$demo"
"$build/app/corvalle" . >/dev/null 2>&1 & pid=$!
# The program's visible window of that title, once it shows.
window() {
  for _ in $(seq 200); do
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$(xdotool getwindowname "$w")" = "$1" ] && { echo "$w"; return; }
    done
    sleep 0.1
  done
  echo "no window $1" >&2; exit 1
}
shoot() { sleep 1.5; import -window "$1" -strip "PNG8:$out/$2"; echo "$out/$2"; }
menu() {  # the window's menu item with key $1, by a right click on the window's margin
  eval "$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {print "x=" $4} /Absolute upper-left Y/ {print "y=" $4}')"
  xdotool mousemove --sync $((x + 4)) $((y + 200)) click 3; sleep 0.8; xdotool key "$1"
}
main=$(window "Corvalle - ブログ更新Ping送信")
sleep 3  # the start page
shoot "$main" main-window.png
# Ping: confirm with はい (the default), then the end of a run with a refusal and a server
# that is not there.
xdotool windowactivate --sync "$main" key Return
sleep 1; xdotool key Return
box=$(window Corvalle)
shoot "$box" run-end.png
xdotool key Return
menu r; results=$(window 送信結果)
shoot "$results" results.png
# A double click on the third row (a server that is not there) opens it whole, with the
# advice its cell cuts.
eval "$(xwininfo -id "$results" | awk '/Absolute upper-left X/ {print "x=" $4} /Absolute upper-left Y/ {print "y=" $4}')"
xdotool mousemove --sync $((x + 700)) $((y + 108)) click --repeat 2 --delay 80 1
detail=$(window 詳細)
xdotool mousemove 0 0
sleep 1.5; import -window root -strip "PNG8:$out/results-detail.png"; echo "$out/results-detail.png"
xdotool windowactivate --sync "$detail" key Escape; sleep 0.5
xdotool windowactivate --sync "$results" key Escape; sleep 0.5
# A ranking site's address of the member's own, added after the run so no ping goes
# there: the list shows it masked.
printf 'https://ping.blogmura.com/xmlrpc/demo0123/\r\n' >> ping.txt
menu s; servers=$(window 送信先サーバー)
shoot "$servers" servers.png
xdotool windowactivate --sync "$servers" key Escape; sleep 0.5
# The local blog, the last of the list: a click below the items gives the list the keys
# without changing its selection, End moves the caret there, and the menu opens its settings.
eval "$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {print "x=" $4} /Absolute upper-left Y/ {print "y=" $4}')"
xdotool mousemove --sync $((x + 200)) $((y + 125)) click 1 key End; sleep 0.3
menu b; settings=$(window ブログの設定)
xdotool mousemove 0 0  # no tooltip over the dialog
shoot "$settings" blog-settings.png
xdotool windowactivate --sync "$settings" key Escape; sleep 0.5
menu n; accounts=$(window SNSアカウント)
shoot "$accounts" accounts.png
kill "$pid"
SHOTS
