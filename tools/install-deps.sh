#!/usr/bin/env bash
# Installs the Debian packages the launcher and its tests need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config qt6-base-dev librsvg2-dev libcurl4-openssl-dev
  libarchive-dev libpcre2-dev libstb-dev libgtest-dev libbenchmark-dev libcpp-httplib-dev
  fonts-wqy-microhei qt6-translations-l10n libarchive-tools xvfb xauth xdotool x11-utils openbox python3 libxml2-dev zlib1g-dev curl ca-certificates
  libx11-dev libxtst-dev libxdamage-dev libxfixes-dev
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_if_needed=()
[ "$(id -u)" -ne 0 ] && sudo_if_needed=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_if_needed[@]}" apt-get update
"${sudo_if_needed[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
