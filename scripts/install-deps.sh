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
  python3 python3-jinja2 python3-cryptography
  xvfb xauth openbox imagemagick fonts-dejavu-core fonts-wqy-microhei
  libgtk-3-bin x11-utils xdotool wmctrl xclip faketime
  at-spi2-core dbus python3-gi python3-pyatspi
  libsecret-1-dev gnome-keyring
  libcanberra-dev sound-theme-freedesktop
)
# node runs the reference implementation the colour scheme test compares against; a machine that
# already has node (with npm) from elsewhere keeps it.
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

# One dpkg-query for the whole list: a call per package made every ./run.sh take seconds.
# Packages dpkg does not know are left out of its answer (and make it exit non-zero).
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" { printf "%s ", $1 }' || true) "
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The test-only reference for the colour scheme, pinned, in a folder the build tree ignores. Its
# test skips with a message when this could not be installed.
oracle_version=0.4.0
oracle_dir="$(cd "$(dirname "$0")/.." && pwd)/build/npm-oracle"
oracle_pkg="$oracle_dir/node_modules/@material/material-color-utilities/package.json"
if ! grep -q "\"version\": \"$oracle_version\"" "$oracle_pkg" 2>/dev/null; then
  mkdir -p "$oracle_dir"
  [ -f "$oracle_dir/package.json" ] || echo '{"name":"ksv-npm-oracle","private":true}' >"$oracle_dir/package.json"
  npm install --prefix "$oracle_dir" --no-audit --no-fund --save-exact \
    "@material/material-color-utilities@$oracle_version" ||
    echo "warning: the colour reference package could not be installed; its test will skip" >&2
fi
