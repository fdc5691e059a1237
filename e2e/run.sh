#!/usr/bin/env bash
# End-to-end tests of the two hosts: the real desktop window under Xvfb, and quiren-web driven
# from headless Chromium. Needs no display of its own and never touches the user's files: every
# run gets a throwaway HOME and XDG folders.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

preset=${QUIREN_E2E_PRESET:-debug}
build="$root/build/$preset"
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset "$preset" >/dev/null
fi
cmake --build --preset "$preset" --target quiren quiren-web quiren-cmd

if [ ! -d ui/node_modules/playwright-core ]; then
  (cd ui && npm ci --no-audit --no-fund)
fi

out="$root/e2e/output"
rm -rf "$out"
mkdir -p "$out"

export QUIREN_BIN="$build/src/shell/quiren"
export QUIREN_WEB_BIN="$build/src/shell/quiren-web"
export QUIREN_CMD_BIN="$build/quiren-cmd"
export QUIREN_E2E_OUT="$out"
export GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1

case "desktop-smoke" in *"${QUIREN_E2E_ONLY:-}"*)
  echo "-- desktop smoke (Xvfb)"
  bash e2e/desktop-smoke.sh ;;
esac

case "desktop-open" in *"${QUIREN_E2E_ONLY:-}"*)
  echo "-- desktop open: quiren FILE and a second launch (Xvfb, private session bus)"
  bash e2e/desktop-open.sh ;;
esac

# The built page on its own (no back end, its built-in sample) in headless Chromium: layout,
# sidebars, title, themes and the settings drawer.
case "page" in *"${QUIREN_E2E_ONLY:-}"*)
  echo "-- page (built page, no back end, headless Chromium)"
  # The page the build above already made (src/shell/CMakeLists.txt runs Vite), copied to where
  # the page tests look for it, instead of building it a second time.
  rm -rf ui/dist
  cp -r "$build/src/shell/page" ui/dist
  (cd ui && npm run --silent e2e) ;;
esac

# Every e2e/*.test.mjs drives quiren-web from headless Chromium (see e2e/web-harness.mjs).
# QUIREN_E2E_ONLY=<pattern> runs just the matching files.
for t in e2e/*.test.mjs; do
  case "$t" in *"${QUIREN_E2E_ONLY:-}"*) ;; *) continue ;; esac
  echo "-- $t (quiren-web in headless Chromium)"
  node "$t"
done

echo "e2e: all passed"
