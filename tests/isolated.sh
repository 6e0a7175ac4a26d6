#!/usr/bin/env bash
# Runs a test program with a HOME and XDG folders of its own, made for this run and
# removed after it, so that no test reads or writes the user's own files (WebKit's
# caches, the per-user working folder).
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/corvalle-test-home.XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
  XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state"
"$@"
