#!/usr/bin/env bash
# Runs a test program on a private session bus that has a GNOME Keyring of its own,
# unlocked with a test password, so the Secret Service is real and the user's is never
# touched. Without gnome-keyring-daemon the program runs without one (its tests skip).
set -u
command -v gnome-keyring-daemon >/dev/null && command -v dbus-run-session >/dev/null || exec "$@"
exec dbus-run-session -- bash -c '
  printf %s corvalle-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  exec "$@"' keyring "$@"
