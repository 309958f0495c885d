#!/usr/bin/env bash
# Installs what is missing, builds, and shows FILE (default: the bundled sample document).
set -euo pipefail
LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$LUMORA_ROOT/scripts/setup.sh"

FILE="${1:-$LUMORA_ROOT/resources/sample.md}"
lumora_install_missing
lumora_build "$LUMORA_ROOT/build"
"$LUMORA_ROOT/build/tools/lumora-tool" encoding "$FILE"
"$LUMORA_ROOT/build/tools/lumora-tool" html "$FILE"
