#!/usr/bin/env bash
# Installs what is missing, builds, and opens FILE (default: the bundled sample document) in the viewer.
set -euo pipefail
LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$LUMORA_ROOT/scripts/setup.sh"

FILE="${1:-$LUMORA_ROOT/resources/sample.md}"
lumora_install_missing
lumora_build "$LUMORA_ROOT/build"
exec "$LUMORA_ROOT/build/bin/vesk" "$FILE"
