#!/usr/bin/env bash
# Installs the Debian packages the client and its tests need, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ca-certificates openssl
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libsecret-1-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libpng-dev libsodium-dev
  libbrotli-dev googletest libgtest-dev libgmock-dev
  xdg-utils libglib2.0-bin
  xvfb xauth x11-utils xdotool openbox adwaita-icon-theme imagemagick dbus dbus-x11 gnome-keyring
  clang libclang-rt-14-dev
  xdg-utils desktop-file-utils dpkg-dev util-linux minisign libsecret-tools
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
