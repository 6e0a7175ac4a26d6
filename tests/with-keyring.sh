#!/usr/bin/env bash
# Runs a test program on a private session bus that has a GNOME Keyring of its own,
# unlocked with a test password, so the Secret Service is real and the user's is never
# touched; the keyring is stopped afterwards. Without gnome-keyring-daemon the program
# runs without one (its tests skip).
set -u
command -v gnome-keyring-daemon >/dev/null && command -v dbus-run-session >/dev/null || exec "$@"
exec dbus-run-session -- bash -c '
  printf %s corvalle-test | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  # Ready once it owns its name on the bus (at most 10 s).
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && break
    sleep 0.1
  done
  "$@"; status=$?
  kill "$keyring" 2>/dev/null; wait "$keyring" 2>/dev/null
  exit "$status"' keyring "$@"
