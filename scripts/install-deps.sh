#!/usr/bin/env bash
# Installs the Debian packages Chronvale needs to build, test and run, but only
# when one of them is missing, so a warm machine starts at once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libgl-dev
  libsqlite3-dev libbenchmark-dev
  libical-dev python3-icalendar
  libxcb1-dev
  xvfb xauth x11-utils trayer openbox dunst
  pulseaudio pulseaudio-utils
  poppler-utils
  desktop-file-utils appstream
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring libsecret-tools dbus dbus-x11
  radicale python3-caldav vdirsyncer openssl
)

# "fuzz": also the clang and libFuzzer that 'make fuzz' needs.
if [ "${1:-}" = "fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
