#!/usr/bin/env bash
# Every prefix an install cannot work with is refused, saying why, before anything is put anywhere:
# the install fails, neither the prefix nor DESTDIR is made, and the current folder and the home
# folder stay empty. Each prefix is tried straight and staged through DESTDIR; the empty one only
# staged, as an install that took it would write into the root folder.
# Usage: refused.sh BUILD-FOLDER
set -euo pipefail
build=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

here="$scratch/here"
home="$scratch/home"
stage="$scratch/stage"
mkdir "$here" "$home"

entry='its desktop entry cannot name a program'
# Each case: what it is, the prefix, what the refusal says.
cases=(
  'a quote' "$here/a\"b" "$entry"
  'a backtick' "$here/a\`b" "$entry"
  'a dollar' "$here/a\$b" "$entry"
  'a percent sign' "$here/a%b" "$entry"
  'a backslash' "$here/a\\b" "$entry"
  'a backslash, relative' 'a\b' "$entry"
  'a line break' "$here/a"$'\n'"b" "$entry"
  'a control character' "$here/a"$'\e'"b" "$entry"
  'a semicolon' "$here/a;b" 'CMake reads the ; in it as a separator'
  'a semicolon, relative' 'a;b' 'CMake reads the ; in it as a separator'
  'a leading ~' '~/x' 'CMake does not read a leading ~ as the home folder'
  'a lone ~' '~' 'CMake does not read a leading ~ as the home folder'
  'nothing' '' 'cannot be installed without a prefix'
)

# install PREFIX [DESTDIR]: an install as a user runs it, from the (empty) current folder.
install() {
  local -a command=(cmake --install "$build" --prefix "$1")
  # `--prefix ''` is no prefix given: the configured one is taken.
  [ -n "$1" ] || command=(cmake -DCMAKE_INSTALL_PREFIX= -P "$build/cmake_install.cmake")
  (cd "$here" && HOME="$home" DESTDIR="${2:-}" "${command[@]}")
}

for ((i = 0; i < ${#cases[@]}; i += 3)); do
  what=${cases[i]} prefix=${cases[i + 1]} reason=${cases[i + 2]}
  for destdir in '' "$stage"; do
    [ -n "$prefix" ] || [ -n "$destdir" ] || continue
    how=${destdir:+, staged}
    if install "$prefix" "$destdir" >"$scratch/install.log" 2>&1; then
      fail "a prefix with $what$how was installed into"
    fi
    # CMake folds a message's lines.
    said=$(tr -s '[:space:]' ' ' <"$scratch/install.log")
    grep -qF "$reason" <<<"$said" || { cat "$scratch/install.log"; fail "a prefix with $what$how: no reason"; }
    grep -qF 'Nothing was installed.' <<<"$said" \
      || { cat "$scratch/install.log"; fail "a prefix with $what$how: not said that nothing was installed"; }
    left=$(find "$here" "$home" -mindepth 1 -print -quit)
    [ -z "$left" ] || fail "refusing a prefix with $what$how left: $(find "$here" "$home" -mindepth 1)"
    [ ! -e "$stage" ] || fail "refusing a prefix with $what$how made DESTDIR: $(find "$stage")"
  done
done
echo "refused: all checks passed"
