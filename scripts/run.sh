#!/usr/bin/env bash
# Sets up a fresh machine, builds the release program and starts it.
set -euo pipefail
# Files to open (`bash scripts/run.sh notes.md`) are named from where the script was started.
files=()
for a in "$@"; do
  case "$a" in /* | --) files+=("$a") ;; *) files+=("$PWD/$a") ;; esac
done
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ -x build/release/src/shell/quiren ]; then
  # Without a display there is no window to open: serve the page on 127.0.0.1 instead and
  # print the address to open in a browser.
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec build/release/src/shell/quiren-web
  fi
  exec build/release/src/shell/quiren "${files[@]}"
fi
exec build/release/quiren-cmd list_formats
