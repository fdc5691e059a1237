#!/usr/bin/env bash
# By hand, not part of the e2e run: screenshots of the real quiren window under Xvfb, to look at
# onboarding, the settings drawer and the library view as a user sees them. Needs xdotool.
#
#   QUIREN_BIN=build/debug/src/shell/quiren QUIREN_CMD_BIN=build/debug/quiren-cmd \
#     bash e2e/desktop-screenshots.sh [output folder]
# ONLY="settings library" takes just those sessions.
set -euo pipefail
: "${QUIREN_BIN:?}" "${QUIREN_CMD_BIN:?}"
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)"; exit 1; }
out=$(realpath -m "${1:-e2e/output/desktop-screens}")
mkdir -p "$out"

# Runs `script` (a bash snippet) inside one Xvfb session with quiren started in a fresh HOME
# prepared by `prepare`.
session() {
  local name=$1 prepare=$2 script=$3
  case " ${ONLY:-$name} " in *" $name "*) ;; *) return 0 ;; esac
  local home
  home=$(mktemp -d)
  mkdir -p "$home/run" "$home/.cache" && chmod 700 "$home/run"
  export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
  eval "$prepare"
  env -u DISPLAY -u WAYLAND_DISPLAY OUT="$out" QUIREN_BIN="$QUIREN_BIN" timeout 180 \
    xvfb-run -a -s "-screen 0 1400x1000x24" bash -euo pipefail -c '
      "$QUIREN_BIN" >"$OUT/'"$name"'-stdout.log" 2>"$OUT/'"$name"'-stderr.log" &
      pid=$!
      wid=$(xdotool search --sync --onlyvisible --name "Quiren$" | head -1)
      # The web view draws through GL, which a capture of the window alone misses: take the
      # screen and cut the window out of it.
      shot() {
        sleep "${2:-3}"
        eval "$(xdotool getwindowgeometry --shell "$wid")"
        import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$1.png"
      }
      # The page is drawn once the window holds more than a few flat colours.
      painted() {
        for _ in $(seq 120); do
          eval "$(xdotool getwindowgeometry --shell "$wid")"
          n=$(import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -format "%k" info:)
          [ "$n" -gt 50 ] && { sleep 2; return 0; }
          sleep 1
        done
        echo "the page never drew" >&2; return 1
      }
      frame() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -format "%#" info:; }
      # Clicks until the window shows something else (a first click may only focus the window).
      click() {
        local before
        before=$(frame)
        for _ in 1 2 3; do
          xdotool mousemove --window "$wid" "$1" "$2" click 1
          for _ in $(seq 10); do sleep 1; [ "$(frame)" != "$before" ] && return 0; done
        done
        echo "the click at $1,$2 changed nothing" >&2; return 1
      }
      '"$script"'
      kill $pid; wait $pid || true' || { echo "session $name failed"; tail -5 "$out/$name-stderr.log"; }
  rm -rf "$home"
}

# First start in a fresh HOME: onboarding at the first-launch size.
session onboarding ":" 'xdotool windowmove "$wid" 100 100; painted; shot desktop-onboarding 1'

# An onboarded configuration with a small workspace, some reading history and a pin.
prepare_workspace='
  mkdir -p "$HOME/workspace/notes" "$HOME/workspace/data"
  printf "# Field notes\n\nWind from the west, light rain by noon.\n" >"$HOME/workspace/notes/field-notes.md"
  printf "# Letters\n\nDear A., the garden is finally green.\n" >"$HOME/workspace/notes/letters.md"
  printf "INT. KITCHEN - NIGHT\n\nA kettle starts to whistle.\n" >"$HOME/workspace/notes/scene.fountain"
  printf "city,rain\nOslo,12\nLima,0\n" >"$HOME/workspace/data/rain.csv"
  printf "{\"name\": \"quiren\"}\n" >"$HOME/workspace/data/package.json"
  config=$("$QUIREN_CMD_BIN" get_settings | python3 -c "
import json, os, sys
c = json.load(sys.stdin)
c[\"onboarded\"] = True
c[\"directories\"] = [{\"path\": os.environ[\"HOME\"] + \"/workspace\", \"enabled_formats\": None}]
print(json.dumps({\"newConfig\": c}))")
  "$QUIREN_CMD_BIN" update_settings "$config" >/dev/null
  for f in data/rain.csv notes/scene.fountain notes/letters.md notes/field-notes.md data/package.json; do
    "$QUIREN_CMD_BIN" record_file_open "{\"path\": \"$HOME/workspace/$f\"}" >/dev/null
  done
  "$QUIREN_CMD_BIN" toggle_pin "{\"path\": \"$HOME/workspace/notes/field-notes.md\"}" >/dev/null
'

# The settings drawer: the button at the left end of the bottom bar.
session settings "$prepare_workspace" '
  xdotool windowsize --sync "$wid" 1200 800; xdotool windowmove "$wid" 100 100
  painted
  shot desktop-main 1
  click 31 781
  xdotool mousemove --window "$wid" 1180 400
  shot desktop-settings 3'

# The library view: the welcome document goes away, so no document is current.
session library "$prepare_workspace" '
  xdotool windowsize --sync "$wid" 1200 800; xdotool windowmove "$wid" 100 100
  painted
  rm "$HOME/Documents/Zurazuv/Welcome to Quiren.md"
  shot desktop-library 4'

echo "screenshots in $out"
