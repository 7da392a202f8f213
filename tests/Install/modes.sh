#!/usr/bin/env bash
# Installed under umask 077, as `sudo` keeps a user's, Corvane is still there for every user to
# start: the folders the install makes (the prefix and a missing folder above it among them) and the
# programs are 0755, every other file 0644. A folder of the user's that was there before keeps its
# own mode.
# Usage: modes.sh BUILD-FOLDER
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

made="$scratch/made"
(umask 077 && cmake --install "$build" --prefix "$made/prefix") >"$scratch/install.log" \
  || { cat "$scratch/install.log"; fail "cmake --install under umask 077"; }

programs=(made/prefix/bin/corvane made/prefix/libexec/corvane/cua-driver made/prefix/libexec/corvane/uninstall)
for program in "${programs[@]}"; do
  [ -f "$scratch/$program" ] || fail "no $program"
done
[ -f "$made/prefix/lib/corvane/libcorvane-video.so" ] || fail "no video module"
# Every folder and file the install made, but the links (a link's mode is not read).
wrong=$(cd "$scratch" && find made ! -type l -printf '%m %y %p\n' | awk -v programs=" ${programs[*]} " '
  { want = $2 == "d" || index(programs, " " $3 " ") ? 755 : 644 }
  $1 != want { print $3 " is " $1 ", not " want }')
[ -z "$wrong" ] || fail "modes under umask 077: $wrong"

# Into a prefix whose share folder the user keeps to themselves: it stays so, what the install
# makes in it does not.
own="$scratch/own"
mkdir -p "$own/share"
chmod 0700 "$own/share"
(umask 077 && cmake --install "$build" --prefix "$own") >"$scratch/install-own.log" \
  || { cat "$scratch/install-own.log"; fail "cmake --install into $own"; }
[ "$(stat -c %a "$own/share")" = 700 ] || fail "the user's share folder became $(stat -c %a "$own/share")"
[ "$(stat -c %a "$own/share/applications")" = 755 ] || fail "share/applications is $(stat -c %a "$own/share/applications")"
echo "modes: all checks passed"
