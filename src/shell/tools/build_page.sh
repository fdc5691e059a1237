#!/bin/sh
# build_page.sh UI_DIR OUT_DIR: builds the page with Vite into OUT_DIR (never into the source
# tree, so debug and release builds do not trample each other). Installs the page's packages
# first when they are missing or do not match the lock file.
set -eu
ui=$1
out=$2
cd "$ui"
if [ ! -d node_modules ] || ! cmp -s package-lock.json node_modules/.quiren-lock; then
  npm ci --no-audit --no-fund
  cp package-lock.json node_modules/.quiren-lock
fi
npm run --silent build -- --outDir "$out" --emptyOutDir --logLevel warn
