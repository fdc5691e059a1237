#!/usr/bin/env bash
# `quiren FILE` in the real window under Xvfb, on a private session bus so the single-instance
# handling works as on a desktop, with a throwaway HOME:
#   - a Markdown file given at launch is shown (its title on the sheet, as the test build's
#     drawn marker reports it) and recorded in the library;
#   - a second `quiren FILE` (a relative path) hands its file to the running window, which
#     switches to it; the second process exits and there is still one window;
#   - a second launch with a folder changes nothing and says why in one line;
#   - a second launch without files leaves the window as it is;
#   - a launch with files that cannot be opened is the usual start (the last document read, here
#     field-notes.md, or the welcome document when there is none) plus one line for each;
#   - without a session bus the program runs on its own, as before.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/identity.sh"
: "${QUIREN_BIN:?}" "${QUIREN_CMD_BIN:?}" "${QUIREN_E2E_OUT:?}"

if [ "${1:-}" != "--inside" ]; then
  home=$(mktemp -d)
  trap 'rm -rf "$home" 2>/dev/null || rm -rf "$home"' EXIT
  mkdir -p "$home/run" && chmod 700 "$home/run"
  export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
  # Onboarded, with an empty workspace: the window opens straight into the main layout.
  config=$("$QUIREN_CMD_BIN" get_settings)
  config=$(node -e 'const c = JSON.parse(process.argv[1]); c.onboarded = true; console.log(JSON.stringify({ newConfig: c }))' "$config")
  "$QUIREN_CMD_BIN" update_settings "$config" >/dev/null
  # The size onboarding leaves behind, so the sheet is wide enough to show the document.
  mkdir -p "$XDG_CONFIG_HOME/$QUIREN_APP_ID"
  printf '{"main":{"width":1200,"height":800,"x":0,"y":0,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}}' \
    >"$XDG_CONFIG_HOME/$QUIREN_APP_ID/.window-state.json"
  mkdir -p "$QUIREN_E2E_OUT/desktop-open"
  timeout 600 dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash "$0" --inside
  exit
fi

out="$QUIREN_E2E_OUT/desktop-open"
docs="$HOME/docs"
mkdir -p "$docs/folder"
{
  printf -- '---\ntitle: Field Notes from the Coast\n---\n\n# Tides\n\nLow water at six.\n'
  # Long enough to scroll: the keyboard test below pages through it.
  for i in $(seq 60); do printf '\n## Day %d\n\nThe gulls came in with the tide and left with the light.\n' "$i"; done
} >"$docs/field-notes.md"
printf 'place,count\nharbour,12\ncliffs,3\n' >"$docs/Bird Count.csv"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
fail() {
  echo "desktop-open: $*" >&2
  xwininfo -root -children >&2 || true
  for f in "$out"/*.err; do echo "== $f" >&2; tail -5 "$f" >&2; done
  exit 1
}

# The titles of our top-level windows that are on screen, one a line. The window's title follows
# the page's: "field-notes.md — Quiren", or "Quiren" alone before a document is open.
window_titles() {
  xwininfo -root -children | awk '/\("quiren" "Quiren"\)/ { print $1 }' | while read -r id; do
    # A window may go away between the listing and the question.
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
    xprop -id "$id" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
  done
}

# Waits (generously: the machine may be slow) until there is exactly one window and the page in
# it has drawn the document titled `title` and come to rest (the marker file of that process).
# With a third argument, the window's title must be that too.
wait_for_shown() {
  local marker=$1 title=$2 window=${3:-} waited=0
  while [ "$waited" -lt 240 ]; do
    if [ "$(window_titles | wc -l)" -eq 1 ] && [ "$(cat "$marker" 2>/dev/null)" = "$title" ] &&
      { [ -z "$window" ] || [ "$(window_titles)" = "$window" ]; }; then return 0; fi
    sleep 0.5
    waited=$((waited + 1))
  done
  fail "no single window showing '$title' (windows: $(window_titles | tr '\n' '|'); shown: $(cat "$marker" 2>/dev/null))"
}

wait_for_exit() {
  local pid=$1 waited=0
  while kill -0 "$pid" 2>/dev/null; do
    [ "$waited" -lt 120 ] || fail "process $pid did not exit"
    sleep 0.5
    waited=$((waited + 1))
  done
  wait "$pid"
}

start_quiren() {  # name, then the arguments; runs from $docs. QUIREN_NO_BUS=1: no session bus.
  local name=$1
  shift
  local unset_bus=()
  [ "${QUIREN_NO_BUS:-}" = 1 ] && unset_bus=(-u DBUS_SESSION_BUS_ADDRESS)
  (cd "$docs" && exec env "${unset_bus[@]}" QUIREN_DRAWN_FILE="$out/$name.drawn" "$QUIREN_BIN" "$@") >"$out/$name.out" 2>"$out/$name.err" &
  pids+=("$!")
}

stop_quiren() {
  local pid=$1 helpers
  # WebKit's helper processes end on their own once quiren is gone; they are waited for, so
  # nothing writes into the throwaway HOME when it is removed.
  helpers=$(pgrep -P "$pid" || true)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  for h in $helpers; do
    for _ in $(seq 50); do kill -0 "$h" 2>/dev/null || break; sleep 0.2; done
  done
  # The window is gone before the next launch looks for one.
  local waited=0
  while [ -n "$(window_titles)" ] && [ "$waited" -lt 60 ]; do sleep 0.5; waited=$((waited + 1)); done
}

# A screenshot once the screen shows a drawn page (text: many colours) that has stopped changing
# and, given a second file, differs from that earlier picture. Pictures only: a slow screen
# never fails the test.
still_shot() {
  local file=$1 other=${2:-} previous= colours sum
  for _ in $(seq 120); do
    sleep 0.7
    import -window root "$file"
    read -r colours sum < <(identify -format '%k %#\n' "$file")
    [ "$colours" -ge 64 ] || { previous=; continue; }
    [ -n "$other" ] && [ "$sum" = "$(identify -format '%#' "$other")" ] && { previous=; continue; }
    [ "$sum" = "$previous" ] && return 0
    previous=$sum
  done
  echo "note: the screen did not settle for $file" >&2
}

# Lines of a launcher's standard error that are ours (GTK or WebKit may add warnings of their own).
our_lines() { grep -c '^Failed to open ' "$1" || true; }

recent_paths() { "$QUIREN_CMD_BIN" get_recent_files '{"limit":20}' | node -e \
  'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).map(e=>e.path).join("\n")))'; }

echo "launch with a Markdown file"
start_quiren first "$docs/field-notes.md"
first=${pids[-1]}
wait_for_shown "$out/first.drawn" "Field Notes from the Coast" "field-notes.md — Quiren"
# A picture for people, once the screen, which can lag behind the page on a busy machine,
# shows it.
still_shot "$out/first.png"
for _ in $(seq 60); do recent_paths | grep -qx "$docs/field-notes.md" && break; sleep 0.5; done
recent_paths | grep -qx "$docs/field-notes.md" || fail "the opened document is not in the library"

echo "the opened document scrolls with PageDown at once, without a click"
# The place read to is kept in the document's sidecar: it moves only if the keys scrolled the sheet.
scrolled_to() { node -e 'try { const s = require(process.argv[1]); console.log(s.view?.scroll_position ?? 0) } catch { console.log(0) }' \
  "$docs/.quiren/field-notes.md.quiren.json"; }
wid=$(xdotool search --onlyvisible --name "field-notes.md — Quiren" | head -1)
[ -n "$wid" ] || fail "no window to type into"
xdotool windowfocus --sync "$wid"
for _ in $(seq 40); do
  xdotool key Next
  sleep 0.5
  node -e 'process.exit(Number(process.argv[1]) > 0 ? 0 : 1)' "$(scrolled_to)" && break
done
node -e 'process.exit(Number(process.argv[1]) > 0 ? 0 : 1)' "$(scrolled_to)" ||
  fail "PageDown did not scroll the sheet (stored place: $(scrolled_to))"

echo "a second launch hands its file to the running window"
start_quiren second "Bird Count.csv"
wait_for_exit "${pids[-1]}" || fail "the second launch failed: $(cat "$out/second.err")"
wait_for_shown "$out/first.drawn" "Bird Count" "Bird Count.csv — Quiren"
kill -0 "$first" || fail "the first window's process is gone"
[ "$(our_lines "$out/second.err")" -eq 0 ] || fail "unexpected diagnostics: $(cat "$out/second.err")"
still_shot "$out/second.png" "$out/first.png"
for _ in $(seq 60); do recent_paths | grep -qx "$docs/Bird Count.csv" && break; sleep 0.5; done
recent_paths | grep -qx "$docs/Bird Count.csv" || fail "the handed-over document is not in the library"

echo "a second launch with a folder changes nothing"
start_quiren folder folder
wait_for_exit "${pids[-1]}" || fail "the launch with a folder failed"
[ "$(our_lines "$out/folder.err")" -eq 1 ] || fail "want one line, got: $(cat "$out/folder.err")"
grep -qx 'Failed to open folder: it is a folder' "$out/folder.err" || fail "wrong diagnostic: $(cat "$out/folder.err")"
sleep 1
[ "$(window_titles)" = "Bird Count.csv — Quiren" ] || fail "a window came or went: $(window_titles)"
[ "$(cat "$out/first.drawn")" = "Bird Count" ] || fail "the document changed: $(cat "$out/first.drawn")"

echo "a second launch without files brings the window forward and exits"
start_quiren bare
wait_for_exit "${pids[-1]}" || fail "the launch without files failed"
[ "$(window_titles)" = "Bird Count.csv — Quiren" ] || fail "a window came or went: $(window_titles)"
[ "$(cat "$out/first.drawn")" = "Bird Count" ] || fail "the document changed: $(cat "$out/first.drawn")"

echo "a second launch with several files shows the first and adds the others to Recently Read"
printf 'tide,height
low,0.4
' >"$docs/tides.csv"
start_quiren several "$docs/field-notes.md" tides.csv
wait_for_exit "${pids[-1]}" || fail "the launch with two files failed: $(cat "$out/several.err")"
grep -qxF "Added to Recently Read: $docs/tides.csv" "$out/several.err" || fail "not said: $(cat "$out/several.err")"
wait_for_shown "$out/first.drawn" "Field Notes from the Coast" "field-notes.md — Quiren"
for _ in $(seq 60); do recent_paths | grep -qx "$docs/tides.csv" && break; sleep 0.5; done
recent_paths | grep -qx "$docs/tides.csv" || fail "the second file is not in the library"
stop_quiren "$first"

echo "files that cannot be opened give the usual start, one line each"
# The first is missing (the launcher says so); the second looks readable but is not UTF-8, which
# only reading it shows (the page's opening fails and the host says so).
printf 'caf\xe9 au lait\n' >"$docs/latin1.txt"
start_quiren missing "$docs/no such notes.md" "$docs/latin1.txt"
missing=${pids[-1]}
# The usual start reopens the last document read: field-notes.md, shown by the launch before.
wait_for_shown "$out/missing.drawn" "Field Notes from the Coast"
[ "$(our_lines "$out/missing.err")" -eq 2 ] || fail "want two lines, got: $(cat "$out/missing.err")"
grep -qxF "Failed to open $docs/no such notes.md: No such file or directory (os error 2)" "$out/missing.err" ||
  fail "wrong diagnostic: $(cat "$out/missing.err")"
grep -qx "Failed to open $docs/latin1.txt: encoding error: .*" "$out/missing.err" ||
  fail "wrong diagnostic: $(cat "$out/missing.err")"
stop_quiren "$missing"

echo "without a session bus the program runs on its own"
QUIREN_NO_BUS=1 start_quiren nobus "$docs/field-notes.md"
wait_for_shown "$out/nobus.drawn" "Field Notes from the Coast"
stop_quiren "${pids[-1]}"
echo "desktop open passed"
