#!/usr/bin/env bash
# Installs everything Marrowquill needs to build, run and test: Debian packages, then the
# pages' npm packages from the lockfile (with --fuzz also clang for `make fuzz`). Safe to run
# again; a second run takes seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  # scripts/include-graph.py
  python3
  # native libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libx11-xcb-dev libxtst-dev libxi-dev libxfixes-dev libxres-dev
  libsecret-1-dev libcurl4-openssl-dev nlohmann-json3-dev libbrotli-dev
  libsodium-dev libzip-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libpng-dev
  # the request tests' compressed answers
  zlib1g-dev
  # pages
  nodejs npm chromium
  # headless desktop for the tests
  xvfb xauth xdotool x11-utils imagemagick trayer openbox dbus dbus-x11
  gnome-keyring libsecret-tools jq xterm
  # real applications the capture is tested against (vim-gtk3: a vim that owns X selections)
  mousepad featherpad lxterminal alacritty vim-gtk3
  # install checks (gtk-launch starts the entries), compositor screenshots, the pages' emoji
  desktop-file-utils libgtk-3-bin xcompmgr fonts-noto-color-emoji
  # the packaged program's update check: a certificate for the update service's name
  openssl
  # make test-under-load
  stress-ng
)
# `make fuzz` alone needs clang and its libFuzzer runtime.
[ "${1:-}" = "--fuzz" ] && packages+=(clang libclang-rt-14-dev)

# One question to dpkg for the whole list: asking package by package took seconds. Packages dpkg
# has never heard of are not in its answer, so they count as missing too.
declare -A installed=()
while read -r p; do installed[$p]=1; done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }')
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
# node and npm may come from outside Debian's packages; accept those that answer.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]}"
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
