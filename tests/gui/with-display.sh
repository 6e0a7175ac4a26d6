#!/usr/bin/env bash
# Runs a GUI test program on an X display of its own: a private Xvfb started for this
# run and stopped after it, whatever DISPLAY says, so no test ever sees another test's
# windows or input, whatever ctest's -j. The program also gets a HOME of its own
# (tests/isolated.sh). Usage: with-display.sh COMMAND [ARG...]
set -u
isolated="$(dirname "$0")/../isolated.sh"
screen="${CORVALLE_TEST_SCREEN:-1280x1024x24}"

work=$(mktemp -d "${TMPDIR:-/tmp}/corvalle-display.XXXXXX") || exit 1
xvfb=
stop() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 143' TERM INT

# Xvfb picks a free display number itself and writes it to fd 3: no two runs can race
# for one number, as they can with xvfb-run -a.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
number=
for _ in $(seq 1200); do  # up to a minute on a machine kept busy
  if [ -s "$work/display" ] && number=$(head -n 1 "$work/display") && [ -n "$number" ]; then break; fi
  if ! kill -0 "$xvfb" 2>/dev/null; then break; fi
  sleep 0.05
done
if [ -z "$number" ]; then
  echo "with-display.sh: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

DISPLAY=":$number" "$isolated" "$@"
