#!/usr/bin/env bash
# Starts the real quiren window twice under Xvfb with a throwaway HOME. The first run checks the
# page, the bridge, a pushed event and the onboarding resize; the second that the window comes
# back at the size the first one left.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/identity.sh"
: "${QUIREN_BIN:?}" "${QUIREN_E2E_OUT:?}"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
run_quiren() {
  local dir=$1 resize=$2
  mkdir -p "$dir"
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" QUIREN_SMOKE_DIR="$dir" QUIREN_SMOKE_RESIZE="$resize" \
    timeout 240 xvfb-run -a -s "-screen 0 1600x1000x24" "$QUIREN_BIN" >"$dir/stdout.log" 2>"$dir/stderr.log" || {
    echo "quiren exited with an error; see $dir"; tail -20 "$dir/stderr.log"; return 1; }
}
mkdir -p "$home/run" && chmod 700 "$home/run"

run_quiren "$QUIREN_E2E_OUT/desktop-first" 1
run_quiren "$QUIREN_E2E_OUT/desktop-second" 0
cp "$home/.config/$QUIREN_APP_ID/.window-state.json" "$QUIREN_E2E_OUT/window-state.json"

# A screenshot of a page that failed to draw is one flat colour.
for run in desktop-first desktop-second; do
  colours=$(convert "$QUIREN_E2E_OUT/$run/snapshot.png" -format "%k" info:)
  echo "$run snapshot: $colours colours"
  if [ "$colours" -lt 2 ]; then echo "blank snapshot in $run"; exit 1; fi
done

node "$here/check-desktop.mjs" "$QUIREN_E2E_OUT"
