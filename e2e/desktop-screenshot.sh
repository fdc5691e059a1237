#!/usr/bin/env bash
# Screenshot of one document in the real quiren window: Xvfb at 1200 × 800, a fresh onboarded
# HOME (optionally with a theme), the file opened through `quiren FILE`, the picture taken once
# the document has been drawn and the screen has stopped changing. Not part of the test run.
#
#   e2e/desktop-screenshot.sh FILE OUT.png [THEME]     THEME: midnight, ember, parchment, daylight
#
# Uses build/debug (or QUIREN_BIN / QUIREN_CMD_BIN); build them first:
#   cmake --build --preset debug --target quiren quiren-cmd
# Never touches your own settings, library or a quiren you have running: the program gets a
# throwaway HOME and no session bus, so it cannot hand the file to another instance.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/e2e/identity.sh"

if [ "${1:-}" != "--inside" ]; then
  if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 FILE OUT.png [THEME]" >&2
    exit 2
  fi
  file=$(realpath -e -- "$1" 2>/dev/null) || { echo "no such file: $1" >&2; exit 1; }
  shot=$(realpath -m -- "$2")
  theme=${3:-}
  case "$theme" in "" | midnight | ember | parchment | daylight) ;;
    *) echo "unknown theme '$theme' (midnight, ember, parchment, daylight)" >&2; exit 2 ;;
  esac
  export QUIREN_BIN=${QUIREN_BIN:-$root/build/debug/src/shell/quiren}
  export QUIREN_CMD_BIN=${QUIREN_CMD_BIN:-$root/build/debug/quiren-cmd}
  for b in "$QUIREN_BIN" "$QUIREN_CMD_BIN"; do
    [ -x "$b" ] || { echo "not built: $b" >&2; exit 1; }
  done

  home=$(mktemp -d)
  trap 'rm -rf "$home" 2>/dev/null || rm -rf "$home"' EXIT
  mkdir -p "$home/run" && chmod 700 "$home/run"
  export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

  config=$("$QUIREN_CMD_BIN" get_settings)
  config=$(node -e '
    const c = JSON.parse(process.argv[1]);
    c.onboarded = true;
    if (process.argv[2]) c.appearance.theme = process.argv[2];
    console.log(JSON.stringify({ newConfig: c }));' "$config" "$theme")
  "$QUIREN_CMD_BIN" update_settings "$config" >/dev/null
  # The window fills the screen: 1200 × 800 at the top left (Xvfb has no window manager).
  state_dir="$XDG_CONFIG_HOME/$QUIREN_APP_ID"
  mkdir -p "$state_dir"
  printf '{"main":{"width":1200,"height":800,"x":0,"y":0,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}}' \
    >"$state_dir/.window-state.json"

  timeout 420 xvfb-run -a -s "-screen 0 1200x800x24" bash "$0" --inside "$file" "$shot"
  exit
fi

file=$2
shot=$3
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then
    # WebKit's helper processes end on their own once quiren is gone; wait for them, so the
    # throwaway HOME is no longer written to when it is removed.
    local helpers
    helpers=$(pgrep -P "$pid" || true)
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    for h in $helpers; do
      for ((j = 0; j < 50; j++)); do kill -0 "$h" 2>/dev/null || break; sleep 0.2; done
    done
  fi
  rm -rf "$work"
  return 0
}
trap cleanup EXIT

# Test builds of quiren write $QUIREN_DRAWN_FILE once the document is drawn and the page is at
# rest (fonts loaded, transitions over); a build without that hook is watched from outside only.
QUIREN_DRAWN_FILE="$work/drawn" "$QUIREN_BIN" "$file" >"$work/out.log" 2>"$work/err.log" &
pid=$!

window_shown() { xwininfo -root -children | grep -q '("quiren" "Quiren")'; }

# The marker names the document once the page has drawn it and come to rest. Generous: the first
# frame can take many seconds on a busy machine. Without the hook (a release build), a window and
# the still screen below have to do.
shown=
for ((i = 0; i < 360; i++)); do
  if grep -q '^Failed to open ' "$work/err.log"; then
    grep '^Failed to open ' "$work/err.log" >&2
    exit 1
  fi
  kill -0 "$pid" 2>/dev/null || { echo "quiren exited:" >&2; tail -5 "$work/err.log" >&2; exit 1; }
  [ -s "$work/drawn" ] && { shown=$(cat "$work/drawn"); break; }
  window_shown && [ "$i" -ge 120 ] && break
  sleep 0.5
done
window_shown || { echo "no window showed" >&2; exit 1; }
[ -n "$shown" ] || echo "note: no drawn marker (not a test build?); waiting for a still screen only" >&2

# Then until the screen itself is still: a drawn page has text on it (many colours, where an
# empty screen has one or two), and three equal pictures in a row, 0.7 s apart, count as still.
previous=
same=0
for ((i = 0; i < 200; i++)); do
  sleep 0.7
  import -window root "$work/shot.png"
  read -r colours sum < <(identify -format '%k %#\n' "$work/shot.png")
  if [ "$colours" -lt 64 ]; then same=0; previous=; continue; fi
  if [ "$sum" = "$previous" ]; then same=$((same + 1)); else same=0; fi
  previous=$sum
  [ "$same" -ge 2 ] && break
done
[ "$colours" -ge 64 ] || { echo "the document was never drawn (the screen stayed empty)" >&2; exit 1; }
[ "$same" -ge 2 ] || echo "warning: the screen kept changing; taking the last picture" >&2
mkdir -p "$(dirname "$shot")"
cp "$work/shot.png" "$shot"
echo "$shot: ${shown:-(no marker)}"
