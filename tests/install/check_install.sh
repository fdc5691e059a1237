#!/usr/bin/env bash
# Installs the build into a throwaway prefix and checks what a desktop needs from it.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

desktop="$prefix/share/applications/app.vezk.quiren2.desktop"
metainfo="$prefix/share/metainfo/app.vezk.quiren2.metainfo.xml"
icon="$prefix/share/icons/hicolor/scalable/apps/app.vezk.quiren2.svg"
mime="$prefix/share/mime/packages/app.vezk.quiren2.xml"
for f in "$desktop" "$metainfo" "$icon" "$mime"; do
  [ -s "$f" ] || { echo "missing after install: $f"; exit 1; }
done
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo" >/dev/null
grep -qx 'Exec=quiren %F' "$desktop"
grep -qx 'Comment=A beautiful multi-format document viewer' "$desktop"
# The launcher must name a MIME type for each kind of document we read.
for t in text/plain text/markdown text/csv application/json application/x-yaml text/x-fountain text/x-python \
  application/x-quiren-package; do
  grep -q "^MimeType=.*\b${t//+/\\+};" "$desktop" || { echo "MimeType lacks $t"; exit 1; }
done
if [ -f "$build_dir/src/shell/quiren" ]; then
  [ -x "$prefix/bin/quiren" ] || { echo "quiren not installed"; exit 1; }
fi
echo "install ok"
