#!/usr/bin/env bash
# Builds the two Debian packages and checks them as a distribution would: their
# contents and relations, lintian, appstreamcli and desktop-file-validate. Then starts
# the unpacked window the way a desktop menu does, in an empty home folder, and checks
# that the main window comes up in a per-user folder seeded with the distributor's files.
set -euo pipefail
build=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "package test: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
cli=$(ls "$work"/pkg/corvalle-cli_*.deb)
win=$(ls "$work"/pkg/corvalle_*.deb)

dpkg-deb -c "$cli" > "$work/cli.list"
dpkg-deb -c "$win" > "$work/win.list"
has() { grep -q " ./$2\$" "$work/$1.list" || fail "package $1 lacks /$2"; }
for f in usr/bin/corvalle-cli usr/share/man/man1/corvalle-cli.1.gz usr/share/bash-completion/completions/corvalle-cli \
         usr/share/doc/corvalle-cli/copyright usr/share/doc/corvalle-cli/changelog.gz \
         usr/lib/systemd/user/corvalle-announce.service usr/lib/systemd/user/corvalle-announce.timer; do has cli "$f"; done
for f in usr/bin/corvalle usr/share/man/man1/corvalle.1.gz usr/share/doc/corvalle/copyright \
         usr/share/doc/corvalle/changelog.gz usr/share/applications/corvalle.desktop \
         usr/share/metainfo/io.github.corvalle.metainfo.xml usr/share/corvalle/toolinfo.dat usr/share/corvalle/ping.txt \
         usr/share/corvalle/main_dialog.xrc usr/share/icons/hicolor/scalable/apps/corvalle.svg; do has win "$f"; done
grep -q "usr/bin/corvalle-cli" "$work/win.list" && fail "the window's package carries the command line"

deps_cli=$(dpkg-deb -f "$cli" Depends)
# GLib is no GUI library: libsecret, which keeps the accounts' secrets, is built on it.
echo "$deps_cli" | grep -qiE "wx|gtk|webkit|libx11|cairo|pango" && fail "corvalle-cli depends on a GUI library: $deps_cli"
[ "$(dpkg-deb -f "$cli" Recommends)" = ca-certificates ] || fail "corvalle-cli does not recommend ca-certificates"
dpkg-deb -f "$win" Depends | grep -q "fonts-ipafont-gothic | fonts-japanese-gothic" || fail "no Japanese font in Depends"
for deb in "$cli" "$win"; do
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ] || fail "$(basename "$deb") has no extended description"
  dpkg-deb -x "$deb" "$work/root"
done
file "$work/root/usr/bin/corvalle" "$work/root/usr/bin/corvalle-cli" | grep -q "not stripped" && fail "unstripped binaries"

lintian --tag-display-limit 0 "$cli" "$win" > "$work/lintian.txt" 2>&1 || true
if grep -q "^E:" "$work/lintian.txt"; then cat "$work/lintian.txt"; fail "lintian reports errors"; fi
appstreamcli validate --no-net "$work/root/usr/share/metainfo/io.github.corvalle.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate fails"
desktop-file-validate "$work/root/usr/share/applications/corvalle.desktop" || fail "desktop-file-validate fails"
grep -q "^Exec=corvalle$" "$work/root/usr/share/applications/corvalle.desktop" || fail "the menu entry does not run plain corvalle"
"$work/root/usr/bin/corvalle-cli" --help | grep -q "Usage: corvalle-cli"
for page in corvalle-cli corvalle; do
  for section in FILES '"EXIT STATUS"' ENVIRONMENT EXAMPLES; do
    zcat "$work/root/usr/share/man/man1/$page.1.gz" | grep -q "^\.SH $section\$" || fail "man page $page has no $section"
  done
done

# The timer and its service as systemd reads them. The service names the installed
# program, which is not installed here: a copy names the unpacked one.
units="$work/units"
mkdir -p "$units" "$work/runtime"
chmod 700 "$work/runtime"
cp "$work/root/usr/lib/systemd/user/corvalle-announce.timer" "$units/"
grep -q "^ExecStart=/usr/bin/corvalle-cli ping --changed -q$" "$work/root/usr/lib/systemd/user/corvalle-announce.service" ||
  fail "the service does not run corvalle-cli ping --changed -q"
sed "s|^ExecStart=/usr/bin/corvalle-cli|ExecStart=$work/root/usr/bin/corvalle-cli|" \
  "$work/root/usr/lib/systemd/user/corvalle-announce.service" > "$units/corvalle-announce.service"
# The man page they name is in the package (checked above), not installed here.
XDG_RUNTIME_DIR="$work/runtime" systemd-analyze --user --man=no verify "$units/corvalle-announce.service" \
  "$units/corvalle-announce.timer" || fail "systemd-analyze verify fails on the units"
for key in "OnCalendar=\*:0/15" "Persistent=true" "RandomizedDelaySec=60" "WantedBy=timers.target"; do
  grep -q "^$key$" "$units/corvalle-announce.timer" || fail "the timer lacks $key"
done
grep -q "^Type=oneshot$" "$units/corvalle-announce.service" || fail "the service is not a oneshot"
completes() {  # completes WORDS... : prints what bash would offer for the last word
  bash -c 'source /usr/share/bash-completion/bash_completion; source "$0"
    COMP_WORDS=("${@}"); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); COMP_LINE="${*}"; COMP_POINT=${#COMP_LINE}
    _corvalle_cli; echo "${COMPREPLY[*]}"' "$work/root/usr/share/bash-completion/completions/corvalle-cli" "$@"
}
[ "$(completes corvalle-cli pi)" = ping ] || fail "completion does not complete commands"
[ "$(completes corvalle-cli ping --ti)" = --timeout ] || fail "completion does not complete options"
for option in --changed --dry-run --blog --min-interval; do
  [ "$(completes corvalle-cli ping "${option:0:5}")" = "$option" ] || fail "completion does not offer ping $option"
done

# The menu starts plain "corvalle" in the home folder, which holds no toolinfo.dat.
home="$work/home"
mkdir "$home"
(cd "$home" && exec env -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$home" PATH="$work/root/usr/bin:$PATH" corvalle) & pid=$!
# while_running CHECK...: true once CHECK holds, within a minute on a machine kept busy;
# false when the window's process ended first or the minute passed.
while_running() {
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    kill -0 $pid 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
window_shown() { [ -n "$(xdotool search --onlyvisible --pid $pid 2>/dev/null)" ]; }
while_running window_shown || fail "the window did not come up from the menu"
# The browser pane loads its start page: WebKit then writes its cache folder.
while_running test -d "$home/.cache/corvalle" ||
  fail "the browser pane did not load its start page (no $home/.cache/corvalle)"
kill $pid; wait $pid 2>/dev/null || true; pid=
user="$home/.local/share/corvalle"
cmp -s "$user/toolinfo.dat" "$work/root/usr/share/corvalle/toolinfo.dat" || fail "the per-user folder was not seeded"
cmp -s "$user/ping.txt" "$work/root/usr/share/corvalle/ping.txt" || fail "no starter ping.txt"
extra=$(ls -A "$user" | grep -vxE "toolinfo.dat|ping.txt|rssdata.dat" || true)
[ -z "$extra" ] || fail "files that are not the user's in $user: $extra"
find "$home" -path "*/WebKitCache" -prune -o -print | sed "s|^$home|~|" | sort
echo "package ok"
