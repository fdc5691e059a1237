#!/usr/bin/env bash
# Sets up a fresh machine, builds the release program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ -x build/release/src/shell/quiren ]; then
  exec build/release/src/shell/quiren "$@"
fi
exec build/release/quiren-cmd list_formats
