#!/usr/bin/env bash
# The lint stage of scripts/test.sh: formatting, clang-tidy, and the page's linters.
#   scripts/lint.sh            all three
#   scripts/lint.sh format     only the clang-format check (fast; no build needed)
# clang-tidy reads the sanitize build's compile_commands.json (a unity build: a handful of large
# translation units instead of one per file, which is what makes it affordable on two cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
what=${1:-all}

status=0

echo "-- clang-format"
mapfile -t cxx_files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
  'fuzz/*.cpp' 'fuzz/*.h' 'bench/*.cpp' 'bench/*.h')
if ! clang-format --dry-run --Werror "${cxx_files[@]}" 2>/tmp/quiren-format.$$; then
  grep -c 'error:' /tmp/quiren-format.$$ | xargs printf '%s formatting differences in '
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' /tmp/quiren-format.$$ | cut -d: -f1 | sort -u | wc -l |
    xargs printf '%s files; run: clang-format -i FILES\n'
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' /tmp/quiren-format.$$ | cut -d: -f1 | sort -u | sed 's/^/   /' | head -n 20
  status=1
fi
rm -f /tmp/quiren-format.$$
[ "$what" = format ] && exit $status

echo "-- clang-tidy"
build=build/sanitize
if [ ! -f "$build/compile_commands.json" ]; then
  cmake --preset sanitize >/dev/null
fi
# The core's and quiren-cmd's unity sources cover every file of src/ except the GUI hosts.
# The precompiled-header flags are dropped: clang-tidy parses the headers itself.
tidy_db=$(mktemp -d)
python3 - "$build/compile_commands.json" "$tidy_db/compile_commands.json" <<'EOF'
import json, re, sys
entries = json.load(open(sys.argv[1]))
keep = []
for e in entries:
    # Unity sources, and the few files kept out of them, of the core and quiren-cmd.
    if not re.search(r" -o CMakeFiles/(quiren_core|quiren-cmd)\.dir/", e["command"]) or "cmake_pch" in e["file"]:
        continue
    e["command"] = re.sub(r" -Xclang -include(-pch)? -Xclang \S+", "", e["command"])
    keep.append(e)
json.dump(keep, open(sys.argv[2], "w"), indent=1)
EOF
if ! run-clang-tidy -quiet -j "$(nproc)" -p "$tidy_db" -header-filter="$root/src/" >"$tidy_db/out" 2>&1; then
  grep -E 'warning:|error:' "$tidy_db/out" | grep -v '^Error while processing' | sort -u || true
  echo "clang-tidy reported the findings above"
  status=1
fi
rm -rf "$tidy_db"
[ "$what" = tidy ] && exit $status

if [ -f ui/package.json ] && node -e 'process.exit(require("./ui/package.json").scripts?.lint ? 0 : 1)'; then
  echo "-- page (npm run lint)"
  (cd ui && npm run --silent lint) || status=1
fi

exit $status
