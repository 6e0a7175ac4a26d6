#!/usr/bin/env bash
# Builds the .deb, unpacks it into a temporary root and runs the installed programs
# from there: the command line's help, and the window finding its resources.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/corvalle_*.deb)
dpkg-deb -c "$deb" > "$work/contents"
for f in ./usr/bin/corvalle ./usr/bin/corvalle-cli ./usr/share/corvalle/main_dialog.xrc \
         ./usr/share/corvalle/about_dialog.xrc ./usr/share/applications/corvalle.desktop \
         ./usr/share/icons/hicolor/48x48/apps/corvalle.png ./usr/share/icons/hicolor/scalable/apps/corvalle.svg; do
  grep -q " $f\$" "$work/contents" || { echo "missing from the package: $f"; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q libwx || { echo "the package names no wxWidgets dependency"; exit 1; }
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/corvalle-cli" --help | grep -q "Usage: corvalle-cli"

# The installed window, moved away from the source tree, loads its dialogs.
mkdir "$work/run" && cd "$work/run"
"$work/root/usr/bin/corvalle-cli" toolinfo create --title InstalledWindowCheck --start-page about:blank
"$work/root/usr/bin/corvalle" & pid=$!
for _ in $(seq 100); do
  if [ -n "$(xdotool search --onlyvisible --name InstalledWindowCheck 2>/dev/null)" ]; then
    kill $pid; wait $pid 2>/dev/null || true
    echo "package ok"
    exit 0
  fi
  sleep 0.1
done
kill $pid 2>/dev/null || true
echo "the installed window did not show"
exit 1
