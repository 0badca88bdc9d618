#!/usr/bin/env bash
# Installs the Debian 12 packages that Kestrova needs: without arguments what building and
# running the program need (./run.sh); with --tests also what the tests and benchmarks need
# (./test.sh, and so CI), the colour reference package under node included.
# Does nothing when every package is already present; uses sudo when not root.
set -euo pipefail

tests=0
case "${1:-}" in
  "") ;;
  --tests) tests=1 ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

packages=(
  # building
  build-essential cmake ninja-build pkg-config ccache
  python3  # writes the licences table at build time
  libgtkmm-3.0-dev libsoup-3.0-dev libsqlite3-dev
  nlohmann-json3-dev libyaml-cpp-dev libhowardhinnant-date-dev
  libssl-dev libicu-dev libspdlog-dev libsecret-1-dev libcanberra-dev
  # running: TLS for libsoup, the time zones, the session bus the application and the keyring
  # use, the keyring itself, the event sounds, the accessibility bus a screen reader listens
  # on, and fonts for all four languages (Chinese and Japanese included)
  glib-networking tzdata dbus gnome-keyring sound-theme-freedesktop at-spi2-core
  fonts-dejavu-core fonts-wqy-microhei
)
if [ "$tests" = 1 ]; then
  packages+=(
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    # reference scripts and the database read from outside
    sqlite3 python3-jinja2 python3-cryptography
    # the virtual display, its window manager and the X tools of the screen tests and scenarios
    xvfb xauth openbox imagemagick libgtk-3-bin x11-utils xdotool wmctrl xclip
    # the shifted clocks and the accessibility tree read by the scenarios
    faketime python3-gi python3-pyatspi
  )
  # node runs the reference implementation the colour scheme test compares against; a machine
  # that already has node (with npm) from elsewhere keeps it.
  command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
fi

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

[ "$tests" = 1 ] || exit 0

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
