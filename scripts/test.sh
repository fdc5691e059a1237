#!/usr/bin/env bash
# Sets up a fresh machine, builds every kind of build and runs every test. Stages, in order:
#   debug     GCC debug build, warnings as errors, unit tests
#   sanitize  clang build with ASan + UBSan (unity build), unit tests
#   fuzz      short libFuzzer runs of the sanitize build's fuzz targets, one per core (two at least)
#   page      the page's own tests (Vitest)
#   e2e       the desktop window under Xvfb and quiren-web in headless Chromium
#   lint      clang-format, clang-tidy, and the page's linters
# `bash scripts/test.sh` runs them all; `bash scripts/test.sh sanitize fuzz` only those.
# Each stage's wall time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

all_stages=(debug sanitize fuzz page e2e lint)
stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=("${all_stages[@]}")
for s in "${stages[@]}"; do
  case " ${all_stages[*]} " in *" $s "*) ;; *)
    echo "unknown stage '$s' (stages: ${all_stages[*]})" >&2
    exit 2 ;;
  esac
done

bash scripts/install-deps.sh

export GSETTINGS_BACKEND=memory
# The compiler cache lives outside the checkout (ccache's default, ~/.cache/ccache) so that a
# fresh clone, wherever it is, compiles only what changed. base_dir turns the clone's absolute
# paths into relative ones; the sloppiness lets precompiled headers be cached too.
export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Fuzz corpora grow from run to run here; fuzz/corpus only seeds them.
fuzz_cache=${QUIREN_FUZZ_CORPUS_DIR:-$HOME/.cache/quiren/fuzz-corpus}
fuzz_seconds=${QUIREN_FUZZ_SECONDS:-30}

timings=()
report_times() {
  [ ${#timings[@]} -gt 0 ] || return 0
  echo "== stage times =="
  printf '  %s\n' "${timings[@]}"
}
trap report_times EXIT

configure() { # preset, extra cmake arguments...
  local preset=$1
  shift
  cmake --preset "$preset" "$@" >/dev/null
}

stage_debug() {
  configure debug -DQUIREN_WERROR=ON
  # Editors look for compile_commands.json at the root.
  ln -sfn build/debug/compile_commands.json compile_commands.json
  cmake --build --preset debug
  ctest --preset debug
}

stage_sanitize() {
  configure sanitize
  cmake --build --preset sanitize
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset sanitize
}

# The largest input each target is given. libFuzzer's default follows the seeds (4 KB here), which
# keeps the text parsers away from the long lines, deep nesting and wide tables where their
# costly cases live.
fuzz_max_len() { # name
  case "$1" in
    markdown | markdown_toc | markdown_pieces | csv | json | yaml | ini | fountain | export) echo 65536 ;;
    config | library | sidecar | command_args | utf8) echo 16384 ;;
    web_request | web_host) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

run_fuzzer() { # target, log file
  local target=$1 name corpus
  name=$(basename "$target")
  name=${name#fuzz_}
  corpus="$fuzz_cache/$name"
  mkdir -p "$corpus" "$root/build/sanitize/fuzz-artifacts"
  local seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  # New inputs go to the first folder only: the cache grows, the seeds in the tree stay as they are.
  "$target" -max_total_time="$fuzz_seconds" -max_len="$(fuzz_max_len "$name")" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=0 \
    -artifact_prefix="$root/build/sanitize/fuzz-artifacts/" "$corpus" "${seeds[@]}" >"$2" 2>&1
}

stage_fuzz() {
  [ -f build/sanitize/build.ninja ] || configure sanitize
  cmake --build --preset sanitize
  local targets=(build/sanitize/fuzz/fuzz_*) failed=0 i
  local logs
  logs=$(mktemp -d)
  # One target per core, at least two at a time: each takes its full time whatever the machine,
  # so more cores only shorten the stage.
  local width
  width=$(nproc 2>/dev/null || echo 2)
  [ "$width" -lt 2 ] && width=2
  for ((i = 0; i < ${#targets[@]}; i += width)); do
    local batch=("${targets[@]:i:width}") pids=() t
    for t in "${batch[@]}"; do
      run_fuzzer "$t" "$logs/$(basename "$t").log" &
      pids+=($!)
    done
    for ((j = 0; j < ${#batch[@]}; j++)); do
      t=${batch[j]}
      if wait "${pids[j]}"; then
        echo "-- $(basename "$t") (${fuzz_seconds}s): $(grep -E '^#[0-9]+' "$logs/$(basename "$t").log" | tail -n 1)"
      else
        echo "-- $(basename "$t") FAILED:"
        tail -n 40 "$logs/$(basename "$t").log"
        failed=1
      fi
    done
  done
  rm -rf "$logs"
  [ "$failed" -eq 0 ]
}

stage_page() {
  [ -f ui/package.json ] || return 0
  (cd ui && npm run --silent test)
}

stage_e2e() {
  [ -f e2e/run.sh ] || return 0
  bash e2e/run.sh
}

stage_lint() {
  bash scripts/lint.sh
}

for s in "${stages[@]}"; do
  echo "== $s =="
  start=$(date +%s)
  "stage_$s"
  timings+=("$(printf '%-9s %4ds' "$s" $(($(date +%s) - start)))")
done

echo "All tests passed."
