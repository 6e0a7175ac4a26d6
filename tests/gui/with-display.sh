#!/usr/bin/env bash
# Runs a GUI test program on the current display, or on a private Xvfb when there is none.
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then exec "$@"; fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
