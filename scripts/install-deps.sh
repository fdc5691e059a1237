#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12. Safe to run again: packages
# already present are not touched, and nothing is downloaded when all are there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev clang-format clang-tidy
  libgtest-dev
  nlohmann-json3-dev libicu-dev libglib2.0-dev libcmark-gfm-dev libcmark-gfm-extensions-dev libgumbo-dev libsimdjson-dev
  libyaml-dev libcpp-httplib-dev libzip-dev epubcheck
  libgtk-3-dev libwebkit2gtk-4.1-dev brotli libbrotli-dev
  xvfb xauth imagemagick nodejs npm chromium
  desktop-file-utils appstream dbus x11-utils
  xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Node may come from outside Debian (a newer build already on the machine); keep it.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}")
  missing=("${missing[@]/npm}")
fi
trimmed=()
for p in "${missing[@]}"; do [ -n "$p" ] && trimmed+=("$p"); done

if [ ${#trimmed[@]} -gt 0 ]; then
  echo "Installing: ${trimmed[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${trimmed[@]}"
fi

if [ -f ui/package-lock.json ]; then
  # npm ci is exact and repeatable; skip it when the installed tree already matches the lock.
  if [ ! -f ui/node_modules/.package-lock.json ] || ! cmp -s ui/package-lock.json ui/node_modules/.quiren-lock; then
    (cd ui && npm ci --no-audit --no-fund && cp package-lock.json node_modules/.quiren-lock)
  fi
fi
