#!/bin/sh
# Runs a command inside a D-Bus session of its own, with a fresh gnome-keyring unlocked as the
# Secret Service. The keyring lives in a temporary home, so the developer's own keyring is never
# touched, and the daemon and its files are gone when the command ends.
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/run"
chmod 700 "$scratch/run"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run" CORVANE_PRIVATE_KEYRING=1
unset DISPLAY WAYLAND_DISPLAY
status=0
dbus-run-session -- sh -c '
  printf %s corvane-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # The daemon outlives the session bus, so it is ended by its process id, asked of the bus.
  keyring=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | awk "/uint32/ {print \$2}")
  status=0
  "$@" || status=$?
  [ -n "$keyring" ] && kill "$keyring" 2>/dev/null
  exit $status' with-keyring "$@" || status=$?
exit $status
