#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the launcher.
set -euo pipefail
packages=(
  build-essential cmake pkg-config clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libarchive-dev libzstd-dev libbz2-dev zlib1g-dev
  libicu-dev libsecret-1-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libcpp-httplib-dev
  openjdk-17-jdk-headless python3
  xvfb xauth x11-utils imagemagick dbus-x11 gnome-keyring
  webkit2gtk-driver python3-selenium
  nginx time
)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
