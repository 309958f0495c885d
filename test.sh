#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$LUMORA_ROOT/scripts/setup.sh"

lumora_install_missing
lumora_build "$LUMORA_ROOT/build"
cd "$LUMORA_ROOT/build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
