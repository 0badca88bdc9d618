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
  xvfb xauth openbox imagemagick fonts-dejavu-core
  libgtk-3-bin x11-utils xdotool wmctrl
)

# One dpkg-query for the whole list: a call per package made every ./run.sh take seconds.
# Packages dpkg does not know are left out of its answer (and make it exit non-zero).
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" { printf "%s ", $1 }' || true) "
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
