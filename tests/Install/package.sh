#!/usr/bin/env bash
# Makes the Debian package from the build folder and reads it back: its control fields, with
# dependencies worked out from the installed programs, and its files, which are the application's
# and nothing of the tests, with the modes every user's copy needs although it is made under umask
# 077; and lintian, Debian's package checker, finds nothing wrong with it.
# Usage: package.sh BUILD-FOLDER
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && umask 077 && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack -G DEB"; }
shopt -s nullglob
debs=("$scratch"/corvane_*.deb)
[ ${#debs[@]} -eq 1 ] || { ls -l "$scratch"; fail "expected one corvane_*.deb"; }
deb=${debs[0]}

info=$(dpkg-deb --info "$deb")
echo "$info"
grep -q '^ Package: corvane$' <<<"$info" || fail "package name"
grep -q '^ Architecture: amd64$\|^ Architecture: ' <<<"$info" || fail "no architecture"
depends=$(grep '^ Depends:' <<<"$info") || fail "no Depends"
for needed in libqt6widgets6 libqt6core6 libqt6network6 libqcoro6core0 libqt6keychain1 libc6 gstreamer1.0-plugins-good \
  gstreamer1.0-libav gsettings-desktop-schemas; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
! grep -qi 'corvane' <<<"${depends#*:}" || fail "the package depends on its own libraries: $depends"

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/bin/corvane ./usr/libexec/corvane/cua-driver ./usr/lib/corvane/libCorvaneKit.so.1 \
  ./usr/lib/corvane/libCorvaneAppCore.so ./usr/lib/corvane/libCorvaneViews.so ./usr/lib/corvane/libcorvane-video.so \
  ./usr/share/applications/corvane.desktop ./usr/share/metainfo/app.corvane.Corvane.metainfo.xml \
  ./usr/share/icons/hicolor/scalable/apps/corvane.svg ./usr/share/icons/hicolor/48x48/apps/corvane.png \
  ./usr/share/icons/hicolor/256x256/apps/corvane.png ./usr/share/man/man1/corvane.1.gz \
  ./usr/share/doc/corvane/copyright ./usr/share/doc/corvane/changelog.gz; do
  grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done
! grep -E 'tst_|bench|demo|fake|fuzz|practice|webservice|uninstall|\.a$|\.h$|/include/' <<<"$contents" \
  || fail "files that are not the application's (dpkg removes the package, not an uninstaller)"

# Folders and programs 0755, every other file 0644 (links aside).
wrong=$(dpkg-deb --contents "$deb" | awk '
  $1 ~ /^l/ { next }
  { want = $1 ~ /^d/ || $6 == "./usr/bin/corvane" || $6 == "./usr/libexec/corvane/cua-driver" ? "rwxr-xr-x" : "rw-r--r--" }
  substr($1, 2) != want { print $6 " is " $1 }')
[ -z "$wrong" ] || fail "modes in the package: $wrong"

# The entry in the package starts the program where the package puts it.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/corvane.desktop | grep -xF 'Exec=/usr/bin/corvane %u' >/dev/null \
  || fail "the packaged desktop entry does not start /usr/bin/corvane"

# Every error and warning lintian knows fails the package, each named by its tag.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 \
  || { cat "$scratch/lintian.log"; fail "lintian"; }
cat "$scratch/lintian.log"
echo "package: all checks passed"
