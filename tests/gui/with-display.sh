#!/usr/bin/env bash
# Runs a GUI test program on the current display, or on a private Xvfb when there is
# none, with a HOME of its own (tests/isolated.sh).
isolated="$(dirname "$0")/../isolated.sh"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then exec "$isolated" "$@"; fi
exec "$isolated" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
