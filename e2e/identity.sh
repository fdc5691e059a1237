# Sourced by the desktop scripts: the application id and our folder name, read from
# src/util/identity.h, the one place the program itself takes them from.
_identity_header="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/src/util/identity.h"
_identity_value() { sed -n "s/.*$1 = \"\([^\"]*\)\";.*/\1/p" "$_identity_header"; }
QUIREN_APP_ID=$(_identity_value kIdentifier)
QUIREN_FOLDER_NAME=$(_identity_value kFolderName)
if [ -z "$QUIREN_APP_ID" ] || [ -z "$QUIREN_FOLDER_NAME" ]; then
  echo "the application id or folder name is missing from $_identity_header" >&2
  exit 1
fi
