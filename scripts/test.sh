#!/usr/bin/env bash
# Sets up a fresh machine, builds every kind of build and runs every test:
# unit tests (debug, warnings as errors), the same under ASan + UBSan, short fuzz runs,
# page tests and browser tests when the page exists.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

jobs=$(nproc)
export GSETTINGS_BACKEND=memory

echo "== debug build and unit tests =="
cmake --preset debug -DQUIREN_WERROR=ON >/dev/null
cmake --build --preset debug
ctest --preset debug

echo "== sanitizer build and unit tests =="
cmake --preset sanitize -DQUIREN_WERROR=ON >/dev/null
cmake --build --preset sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset sanitize

echo "== fuzz targets (short runs) =="
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
fuzz_seconds=${QUIREN_FUZZ_SECONDS:-30}
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$root/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "-- $name (${fuzz_seconds}s)"
  "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=0 "$work" 2>&1 | tail -n 2
  rm -rf "$work"
done

if [ -f ui/package.json ]; then
  echo "== page tests =="
  (cd ui && npm run --silent test)
fi

if [ -f e2e/run.sh ]; then
  echo "== browser and desktop tests =="
  bash e2e/run.sh
fi

echo "All tests passed."
