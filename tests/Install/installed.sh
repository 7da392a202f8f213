#!/usr/bin/env bash
# Installs the application into temporary prefixes as a user would, checks what a desktop reads of
# it (the desktop entry, the AppStream metadata, the icons, the manual page, the libraries it finds),
# then starts the installed program on a virtual display: through the demo, where its window must
# appear; on its own with a fresh home, where it must name itself as the login item and the
# corvane: handler; and signed out through the demo on a desktop that xdg-utils does not know, where
# a Google sign-in's callback must reach it through xdg-open. A relative prefix is installed whole
# (refused.sh tries the prefixes that are refused). Last, each install's uninstaller, run as its
# install says, removes exactly what that install put there, and the build folder is as it was.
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

# An install leaves the build folder as it found it, but for CMake's own manifest, which stays the
# build folder owner's: run as root, it may not leave there what the user cannot remove or write.
# (Other tests write elsewhere in the build folder meanwhile; the install's own steps live here.)
build_state() {
  find "$build/packaging" -printf '%P %u %s %T@\n' | sort
}
build_before=$(build_state)

# The "Uninstall with:" line of an install's log, run as the user pastes it into a shell.
uninstall_as_said() {
  local line
  line=$(sed -n 's/^-- Uninstall with: //p' "$1")
  [ -n "$line" ] || fail "$1 says nothing of an uninstaller"
  sh -c "$line" >"$scratch/uninstall.log" 2>&1 || { cat "$scratch/uninstall.log"; fail "uninstall with: $line"; }
}

# A prefix with a space in it: every path the program writes about itself must survive quoting.
prefix="$scratch/pre fix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; fail "cmake --install"; }

program="$prefix/bin/corvane"
[ -x "$program" ] || fail "no program at bin/corvane"
[ -x "$prefix/libexec/corvane/uninstall" ] || fail "no uninstaller at libexec/corvane/uninstall"
zcat "$prefix/share/man/man1/corvane.1.gz" | grep '^\.SH NAME' >/dev/null || fail "no manual page"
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
    # grep reads the whole tree: one that stopped at the first match would leave xwininfo writing
    # into a closed pipe, which pipefail counts as a failure.
    if xwininfo -root -tree 2>/dev/null | grep '("corvane" "Corvane")' >/dev/null; then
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
grep -qxF "TryExec=$program" "$autostart" || fail "the autostart entry has no TryExec naming the installed program"
desktop-file-validate "$autostart" || fail "desktop-file-validate $autostart"
handler="$home/.local/share/applications/corvane-url.desktop"
[ -f "$handler" ] || fail "no corvane: handler"
grep -qxF "Exec=\"$program\" %u" "$handler" || fail "the corvane: handler does not name the installed program"
grep -qxF "TryExec=$program" "$handler" || fail "the corvane: handler has no TryExec naming the installed program"
desktop-file-validate "$handler" || fail "desktop-file-validate $handler"
grep -qx 'x-scheme-handler/corvane=corvane-url.desktop;' "$home/.config/mimeapps.list" || fail "corvane: is not handed to the installed program"
kill -TERM "$app_pid"
wait "$app_pid" || true

# Into a prefix of plain characters, where some of the folders are the user's already: the entries
# name the program unquoted, which is how every reader, the generic xdg-utils among them, reads it.
plain="$scratch/plain"
mkdir -p "$plain/bin" "$plain/share/applications"
echo '[Desktop Entry]' >"$plain/share/applications/other.desktop"
cmake --install "$build" --prefix "$plain" >"$scratch/install-plain.log" || { cat "$scratch/install-plain.log"; fail "cmake --install into $plain"; }
grep -qxF "Exec=$plain/bin/corvane %u" "$plain/share/applications/corvane.desktop" \
  || fail "the desktop entry quotes a path that needs no quotes: $(grep ^Exec= "$plain/share/applications/corvane.desktop")"

# The web sign-in, signed out in the demo on a window manager alone: no desktop environment for
# xdg-utils to recognise and no system folders with other handlers. Claude's tool starts the Google
# sign-in (through the local MCP server with its token, on a port of this test's own); the page
# opens in the "browser", which reads its code and opens the corvane: callback as the service's page
# does at the end. xdg-open must find the user's handler entry, start the installed program with
# the address, and that copy must hand it to the running one.
free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 9<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}
signin="$scratch/signin"
mcp_port=$(free_port) || fail "no free port"
mkdir -p "$signin/data/Corvane-Profile-Demo" "$scratch/no-system-folders"
printf '{"mcpEnabled":true,"mcpPort":%d}' "$mcp_port" >"$signin/data/Corvane-Profile-Demo/prefs.json"
cat >"$scratch/browser" <<'BROWSER'
#!/bin/bash
decoded=$(printf '%b' "${1//%/\\x}")
code=$(sed -n 's/.*code=\([A-Z0-9-]*\).*/\1/p' <<<"$decoded")
echo "$1" >"$SIGNIN_PAGE"
xdg-open "corvane://auth?status=denied&code=$code" >"$CALLBACK_LOG" 2>&1
echo $? >"$CALLBACK_EXIT"
BROWSER
chmod +x "$scratch/browser"
desktop_less=(env -u XDG_CURRENT_DESKTOP -u XDG_SESSION_DESKTOP -u DESKTOP_SESSION -u GNOME_DESKTOP_SESSION_ID
  -u KDE_FULL_SESSION -u MATE_DESKTOP_SESSION_ID XDG_DATA_DIRS="$scratch/no-system-folders"
  XDG_CONFIG_DIRS="$scratch/no-system-folders" BROWSER="$scratch/browser" SIGNIN_PAGE="$scratch/signin-page"
  CALLBACK_LOG="$scratch/callback.log" CALLBACK_EXIT="$scratch/callback-exit")
"${desktop_less[@]}" "$demo" --app "$plain/bin/corvane" --home "$signin" --port 0 --practice-port 0 --signed-out \
  >"$scratch/signin.log" 2>&1 &
signin_pid=$!
pids+=("$signin_pid")
window_of "$signin_pid" || { cat "$scratch/signin.log"; fail "the installed program's window did not appear signed out"; }
token_file="$signin/data/Corvane-Profile-Demo/Claude/.mcp-token"
for _ in $(seq 200); do [ -s "$token_file" ] && break; sleep 0.1; done
[ -s "$token_file" ] || { cat "$scratch/signin.log"; fail "the local MCP server did not start"; }
handler_query=$("${desktop_less[@]}" XDG_DATA_HOME="$signin/data" XDG_CONFIG_HOME="$signin/config" \
  xdg-mime query default x-scheme-handler/corvane)
[ "$handler_query" = corvane-url.desktop ] || fail "xdg-mime does not see the user's corvane: handler: '$handler_query'"
body='{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"start_sign_in","arguments":{"method":"google"}}}'
# The token is written as the server starts; it listens a moment later.
connected=no
for _ in $(seq 100); do
  if exec 8<>"/dev/tcp/127.0.0.1/$mcp_port"; then
    connected=yes
    break
  fi 2>/dev/null
  sleep 0.1
done
[ "$connected" = yes ] || { cat "$scratch/signin.log"; fail "the local MCP server does not listen on $mcp_port"; }
printf 'POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\nAuthorization: Bearer %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s' \
  "$(cat "$token_file")" "${#body}" "$body" >&8
answer=$(timeout 30 cat <&8 || true)
exec 8<&-
grep -q 'HTTP/1.1 200' <<<"$answer" || fail "start_sign_in: $answer"
for _ in $(seq 300); do [ -s "$scratch/callback-exit" ] && break; sleep 0.1; done
[ -s "$scratch/signin-page" ] || { cat "$scratch/signin.log"; fail "the sign-in page never reached the browser"; }
grep -q 'auth/google' "$scratch/signin-page" || fail "the browser was given $(cat "$scratch/signin-page")"
[ "$(cat "$scratch/callback-exit" 2>/dev/null)" = 0 ] \
  || { cat "$scratch/callback.log" "$scratch/signin.log"; fail "xdg-open did not hand the callback to the running copy"; }
kill -INT "$signin_pid"
wait "$signin_pid" || { cat "$scratch/signin.log"; fail "the signed-out demo did not end cleanly"; }

# A relative prefix is the folder of that name in the current folder, named whole by the desktop
# entry and the uninstaller; an apostrophe in it is quoted in the "Uninstall with:" line.
mkdir -p "$scratch/here"
(cd "$scratch/here" && cmake --install "$build" --prefix "rel'f") >"$scratch/install-relative.log" 2>&1 \
  || { cat "$scratch/install-relative.log"; fail "cmake --install with a relative prefix"; }
relative="$scratch/here/rel'f"
[ -x "$relative/bin/corvane" ] || fail "nothing installed in $relative"
grep -qxF "Exec=\"$relative/bin/corvane\" %u" "$relative/share/applications/corvane.desktop" \
  || fail "the desktop entry of a relative prefix: $(grep ^Exec= "$relative/share/applications/corvane.desktop")"
grep -qxF "file share/applications/corvane.desktop" "$relative/libexec/corvane/uninstall.list" \
  || fail "the uninstaller does not know the desktop entry"
(cd / && uninstall_as_said "$scratch/install-relative.log")
[ ! -e "$relative" ] || fail "the uninstaller of $relative left: $(find "$relative")"

# Removing: a staged install (DESTDIR, as the package makes) writes the build's own manifest with
# other paths and leaves no uninstaller; installing again adds nothing new. Each uninstaller then
# removes what its install put there, and the folders it made: the user's folders and files stay.
stage="$scratch/stage"
DESTDIR="$stage" cmake --install "$build" --prefix "$plain" >"$scratch/install-stage.log" || { cat "$scratch/install-stage.log"; fail "staged install"; }
[ -x "$stage$plain/bin/corvane" ] || fail "the staged install put nothing in $stage"
[ ! -e "$stage$plain/libexec/corvane/uninstall" ] || fail "a staged install left an uninstaller"
cmake --install "$build" --prefix "$plain" >"$scratch/install-again.log" || { cat "$scratch/install-again.log"; fail "installing again"; }
"$plain/libexec/corvane/uninstall" >"$scratch/uninstall.log" || { cat "$scratch/uninstall.log"; fail "uninstall from $plain"; }
left=$(cd "$plain" && find . | sort | tr '\n' ' ')
[ "$left" = ". ./bin ./share ./share/applications ./share/applications/other.desktop " ] \
  || fail "the uninstaller of $plain left or took: $left"
grep -qxF -- "-- Uninstall with: '$prefix/libexec/corvane/uninstall'" "$scratch/install.log" \
  || fail "the uninstaller is not named quoted: $(grep 'Uninstall with' "$scratch/install.log")"
uninstall_as_said "$scratch/install.log"
[ ! -e "$prefix" ] || fail "the uninstaller of $prefix left: $(find "$prefix")"

[ "$(build_state)" = "$build_before" ] \
  || fail "installing changed the build folder: $(diff <(echo "$build_before") <(build_state))"
# Given to someone else, as a root install into another's build folder once left it, the manifest
# goes back to the build folder's owner with the next install.
if [ "$(id -u)" = 0 ]; then
  chown 65534 "$build/install_manifest.txt"
  cmake --install "$build" --prefix "$plain" >"$scratch/install-owner.log" || { cat "$scratch/install-owner.log"; fail "installing again"; }
  [ "$(stat -c %u "$build/install_manifest.txt")" = "$(stat -c %u "$build")" ] \
    || fail "the manifest is not the build folder owner's: $(stat -c %U "$build/install_manifest.txt")"
  "$plain/libexec/corvane/uninstall" >"$scratch/uninstall.log" || { cat "$scratch/uninstall.log"; fail "uninstall from $plain"; }
fi
echo "installed: all checks passed"
