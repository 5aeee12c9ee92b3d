#!/usr/bin/env bash
# Installs what is missing, builds the program alone (tools/test.sh builds the rest), and
# runs Tarvelin with the given arguments (/s saver, /p HANDLE preview, anything else the
# settings dialog).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh" Tarvelin
exec "${TARVELIN_BUILD_DIR:-$root/build}/bin/Tarvelin" "$@"
