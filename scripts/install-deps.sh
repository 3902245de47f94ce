#!/usr/bin/env bash
# Installs every Debian package Convoy needs to build, run and test.
# Idempotent: asks apt only for what is missing, and refreshes the package
# lists only in that case, so a second run takes a fraction of a second.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libqt6svg6 qt6-translations-l10n
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libswresample-dev libavfilter-dev libavdevice-dev
  libsdl2-dev
  libpugixml-dev
  libcurl4-openssl-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev clang-tidy
  ffmpeg
  xvfb xauth x11-apps imagemagick
  openbox x11-utils dbus
  desktop-file-utils
  python3
  time
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
