#!/usr/bin/env bash
# Installs the Debian 12 packages the client is built, run and tested with, when missing.
# Only real package names: a virtual name is never reported as installed, so it would send
# every start through apt-get and sudo.
set -euo pipefail
packages=(
    cmake ninja-build g++ clang lld pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libsqlite3-dev qt6-multimedia-dev qt6-svg-dev libgl-dev
    libcurl4-openssl-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
    xvfb xauth xdotool x11-utils python3 python3-pyftpdlib
)
# Clang and lld build the client in a third of GCC's time (scripts/build.sh takes them when present).
# `bash scripts/deps.sh sanitizers`: also the runtimes of the sanitizer build; `fuzz`: the same,
# whose runtime package also holds the fuzzing engine (scripts/fuzz.sh).
case "${1:-}" in
    sanitizers | fuzz) packages+=(libclang-rt-14-dev) ;;
esac
missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
