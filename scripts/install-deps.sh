#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Kestrova need.
# Does nothing when every package is already present; uses sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtkmm-3.0-dev libsoup-3.0-dev glib-networking
  libsqlite3-dev sqlite3
  nlohmann-json3-dev libyaml-cpp-dev libhowardhinnant-date-dev tzdata
  libssl-dev libicu-dev libspdlog-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 python3-jinja2
  xvfb xauth openbox imagemagick fonts-dejavu-core fonts-wqy-microhei
  libgtk-3-bin x11-utils xdotool wmctrl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
