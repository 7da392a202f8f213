#!/usr/bin/env bash
# Copies the symbol icons the screens use from the Tabler icon set (MIT, npm package @tabler/icons)
# into App/Views/resources/icons, one file per symbol name, with the set's licence beside them.
# Screens ask for icons by symbol name ("paperplane.fill"); the table below picks the Tabler icon
# (outline or filled) that draws each one. To add a symbol, add a line and run this script.
set -euo pipefail
cd "$(dirname "$0")/.."

version=3.57.0
out=App/Views/resources/icons

# symbol name                               Tabler style/name
icons=(
  "arrow.clockwise.circle.fill              outline/rotate-clockwise"
  "arrow.down.circle                        outline/circle-arrow-down"
  "arrow.triangle.2.circlepath              outline/refresh"
  "arrow.triangle.branch                    outline/arrows-split-2"
  "arrow.up.left.and.arrow.down.right       outline/arrows-maximize"
  "arrow.up.right                           outline/arrow-up-right"
  "arrow.uturn.backward                     outline/arrow-back-up"
  "checkmark                                outline/check"
  "checkmark.circle                         outline/circle-check"
  "checkmark.circle.fill                    filled/circle-check"
  "checkmark.seal                           outline/rosette-discount-check"
  "checkmark.seal.fill                      filled/rosette-discount-check"
  "chevron.down                             outline/chevron-down"
  "chevron.left                             outline/chevron-left"
  "chevron.right                            outline/chevron-right"
  "chevron.up                               outline/chevron-up"
  "chevron.up.chevron.down                  outline/selector"
  "circle                                   outline/circle"
  "circle.dotted                            outline/circle-dotted"
  "circle.lefthalf.filled                   outline/circle-half-2"
  "clock                                    outline/clock"
  "doc.on.doc                               outline/copy"
  "doc.text                                 outline/file-text"
  "ellipsis                                 outline/dots"
  "ellipsis.circle                          outline/dots-circle-horizontal"
  "envelope                                 outline/mail"
  "envelope.badge                           outline/mail-exclamation"
  "exclamationmark.circle                   outline/alert-circle"
  "exclamationmark.circle.fill              filled/alert-circle"
  "exclamationmark.triangle                 outline/alert-triangle"
  "exclamationmark.triangle.fill            filled/alert-triangle"
  "gearshape                                outline/settings"
  "hand.raised                              outline/hand-stop"
  "hand.raised.circle.fill                  outline/hand-stop"
  "largecircle.fill.circle                  outline/circle-dot"
  "line.3.horizontal.decrease.circle        outline/filter"
  "line.3.horizontal.decrease.circle.fill   filled/filter"
  "lock.fill                                filled/lock"
  "lock.shield                              outline/shield-lock"
  "magnifyingglass                          outline/search"
  "map                                      outline/map"
  "minus.circle                             outline/circle-minus"
  "paperplane                               outline/send"
  "paperplane.fill                          filled/send"
  "pause.circle                             outline/circle-pause"
  "pause.circle.fill                        filled/circle-pause"
  "pause.fill                               filled/player-pause"
  "person.2                                 outline/users"
  "person.crop.circle.badge.checkmark       outline/user-check"
  "photo                                    outline/photo"
  "play.circle.fill                         filled/circle-play"
  "play.fill                                filled/player-play"
  "play.rectangle                           outline/movie"
  "play.rectangle.fill                      filled/movie"
  "quote.bubble                             outline/quote"
  "shield.lefthalf.filled                   outline/shield-half"
  "shippingbox                              outline/package"
  "slider.horizontal.3                      outline/adjustments-horizontal"
  "sparkles                                 outline/sparkles"
  "speaker.slash.fill                       outline/volume-off"
  "speaker.wave.2.fill                      outline/volume"
  "square.and.arrow.up                      outline/share-2"
  "sunrise                                  outline/sunrise"
  "switch.2                                 outline/toggle-right"
  "testtube.2                               outline/test-pipe-2"
  "text.bubble                              outline/bubble-text"
  "tray                                     outline/inbox"
  "tray.full                                filled/inbox"
  "xmark                                    outline/x"
)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && npm pack --silent "@tabler/icons@$version" >/dev/null && tar xzf tabler-icons-$version.tgz)
package="$scratch/package"

rm -rf "$out"
mkdir -p "$out"
cp "$package/LICENSE" "$out/LICENSE"
for line in "${icons[@]}"; do
  read -r symbol source <<<"$line"
  cp "$package/icons/$source.svg" "$out/$symbol.svg"
done
echo "Copied ${#icons[@]} icons from @tabler/icons $version into $out"
