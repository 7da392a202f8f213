#!/usr/bin/env bash
# Installs the application into a temporary prefix as a user would, checks what a desktop reads of
# it (the desktop entry, the AppStream metadata, the icons, the libraries it finds), then starts the
# installed program on a virtual display: through the demo, where its window must appear, and on
# its own with a fresh home, where it must name itself as the login item and the corvane: handler.
# Usage: installed.sh BUILD-FOLDER DEMO-PROGRAM
set -euo pipefail
build=$1
demo=$2
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A prefix with a space in it: every path the program writes about itself must survive quoting.
prefix="$scratch/pre fix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; fail "cmake --install"; }

program="$prefix/bin/corvane"
[ -x "$program" ] || fail "no program at bin/corvane"
[ -x "$prefix/libexec/corvane/cua-driver" ] || fail "no driver at libexec/corvane/cua-driver"
for lib in libCorvaneKit.so.1 libCorvaneAppCore.so libCorvaneViews.so libcorvane-video.so; do
  [ -f "$prefix/lib/corvane/$lib" ] || fail "no $lib in lib/corvane"
done

# Nothing of the tests, benchmarks, demo, fakes or fuzz harnesses.
unwanted=$(find "$prefix" \( -name 'tst_*' -o -name '*_tst_*' -o -name '*bench*' -o -name '*demo*' -o -name 'fake*' \
  -o -name '*fuzz*' -o -name 'practice*' -o -name '*webservice*' -o -name '*.a' -o -name '*.h' \) -print)
[ -z "$unwanted" ] || fail "installed files that are not the application's: $unwanted"

# The libraries come from the prefix through the run path, never from the build folder.
for binary in "$program" "$prefix/libexec/corvane/cua-driver" "$prefix/lib/corvane/libcorvane-video.so"; do
  libs=$(env -u LD_LIBRARY_PATH ldd "$binary")
  ! grep -q 'not found' <<<"$libs" || fail "$binary: $(grep 'not found' <<<"$libs")"
  ! grep -q "$build" <<<"$libs" || fail "$binary loads from the build folder"
  grep -qF "libCorvaneKit.so.1 => $prefix/" <<<"$libs" || fail "$binary does not load the installed Kit"
done

entry="$prefix/share/applications/corvane.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
grep -qxF "Exec=\"$program\" %u" "$entry" || fail "the desktop entry does not start the installed program: $(grep ^Exec= "$entry")"
grep -qx 'MimeType=x-scheme-handler/corvane;' "$entry" || fail "the desktop entry does not take corvane: addresses"
grep -qx 'StartupWMClass=Corvane' "$entry" || fail "no StartupWMClass=Corvane"
grep -qx 'Icon=corvane' "$entry" || fail "no Icon=corvane"
appstreamcli validate --no-net "$prefix/share/metainfo/app.corvane.Corvane.metainfo.xml" || fail "appstreamcli validate"

icons="$prefix/share/icons/hicolor"
grep -q '<svg' "$icons/scalable/apps/corvane.svg" || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256 512; do
  png="$icons/${size}x${size}/apps/corvane.png"
  file "$png" | grep -q "PNG image data, $size x $size" || fail "$png: $(file "$png")"
done

# A display of our own with a window manager on it.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$scratch/display")" QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORM_PLUGIN_PATH
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
fi

# The window of the installed program, found by the class its desktop entry names.
window_of() {
  for _ in $(seq 300); do
    if xwininfo -root -tree 2>/dev/null | grep -q '("corvane" "Corvane")'; then
      return 0
    fi
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

"$demo" --app "$program" --home "$scratch/demo" --port 0 --practice-port 0 >"$scratch/demo.log" 2>&1 &
demo_pid=$!
pids+=("$demo_pid")
window_of "$demo_pid" || { cat "$scratch/demo.log"; fail "the installed program's window did not appear through the demo"; }
kill -INT "$demo_pid"
wait "$demo_pid" || { cat "$scratch/demo.log"; fail "the demo did not end cleanly"; }

# On its own, without a profile, in a fresh home: a fresh copy opens at login (the setting's
# default) and takes the web sign-in's callbacks, each naming the installed program.
home="$scratch/home"
mkdir -p "$home"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  CORVANE_API_BASE_URL=http://127.0.0.1:9 CORVANE_STAGING_API_BASE_URL=http://127.0.0.1:9 \
  CORVANE_CONTENT_URL=http://127.0.0.1:9 "$program" >"$scratch/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
window_of "$app_pid" || { cat "$scratch/app.log"; fail "the installed program's window did not appear"; }
autostart="$home/.config/autostart/corvane.desktop"
for _ in $(seq 100); do [ -f "$autostart" ] && break; sleep 0.1; done
[ -f "$autostart" ] || { cat "$scratch/app.log"; fail "no autostart entry"; }
grep -qxF "Exec=\"$program\"" "$autostart" || fail "the autostart entry does not name the installed program: $(grep ^Exec= "$autostart")"
desktop-file-validate "$autostart" || fail "desktop-file-validate $autostart"
handler="$home/.local/share/applications/corvane-url.desktop"
[ -f "$handler" ] || fail "no corvane: handler"
grep -qxF "Exec=\"$program\" %u" "$handler" || fail "the corvane: handler does not name the installed program"
desktop-file-validate "$handler" || fail "desktop-file-validate $handler"
grep -qx 'x-scheme-handler/corvane=corvane-url.desktop;' "$home/.config/mimeapps.list" || fail "corvane: is not handed to the installed program"
kill -TERM "$app_pid"
wait "$app_pid" || true
echo "installed: all checks passed"
