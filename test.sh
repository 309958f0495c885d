#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$LUMORA_ROOT/scripts/setup.sh"

# The CommonMark examples for the conformance test, as an npm package in the build folder. Optional: without
# npm or a network the test falls back to the anchors copy of the examples, or skips.
lumora_install_reference_data() {
    local prefix="$1/reference"
    local package="$prefix/node_modules/commonmark-spec"
    if [ -f "$package/spec.txt" ] && grep -q '"version": *"0.31.2"' "$package/package.json" 2>/dev/null; then
        return 0
    fi
    if ! command -v npm >/dev/null 2>&1; then
        echo "npm not found: the CommonMark test uses the anchors copy of the examples or skips"
        return 0
    fi
    timeout 300 npm install --prefix "$prefix" commonmark-spec@0.31.2 --no-audit --no-fund --loglevel=error ||
        echo "warning: could not install commonmark-spec; the CommonMark test uses the anchors copy or skips"
}

lumora_install_missing
lumora_install_reference_data "$LUMORA_ROOT/build" || true
lumora_build "$LUMORA_ROOT/build"
cd "$LUMORA_ROOT/build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
