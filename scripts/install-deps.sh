#!/usr/bin/env bash
# Installs the Debian packages that building Corvane and running its tests need. Does nothing
# when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev qt6-image-formats-plugins libgl-dev
  # The setup video: Qt Multimedia plays it through GStreamer (containers and HTTP from the base and
  # good plugins, H.264 from libav); xdg-open hands the web sign-in to the browser.
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav xdg-utils
  # One known font family, so widget tests and screenshots draw the same text everywhere.
  fonts-dejavu-core
  qcoro-qt6-dev qtkeychain-qt6-dev qt6-websockets-dev
  # Real peers for the tests: a Secret Service, headless Chromium, a load generator.
  dbus gnome-keyring chromium wrk xvfb xauth
  # A window manager, so a test can see that the posting browser never takes the focus.
  openbox
  # The accessibility bus, through which a test presses a button of the running application.
  at-spi2-core
  # Real pointer clicks on an X server, to prove the posting panel lets them through.
  libxcb-xtest0-dev
  # The web server the MCP load benchmark measures the endpoint against.
  nginx-light
  # The sanitized build and the fuzz harnesses: clang, its sanitizer and libFuzzer runtimes, and
  # the symbolizer that puts names and lines into their reports.
  clang libclang-rt-14-dev llvm-14
  # Makes the fake web service's TLS certificate at build time.
  openssl
  # Installing and packaging: the desktop entry's and the metadata's validators, dpkg-shlibdeps
  # for the package's dependencies, Debian's package checker, and what the installed program's test
  # looks at its window with; GLib's gio reads the desktop entries Corvane writes as GLib does.
  desktop-file-utils appstream dpkg-dev lintian file x11-utils libglib2.0-bin
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Node.js and npm run the MCP client used by the end-to-end tests; any installed Node will do.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
# The benchmark starts its own nginx on 127.0.0.1; the package's stock site on port 80 of every
# interface is not wanted, so a freshly installed one is stopped and kept from starting again.
if [[ " ${missing[*]} " == *" nginx-light "* ]] && [ -d /run/systemd/system ]; then
  $sudo systemctl disable --now nginx.service >/dev/null 2>&1 || true
fi
