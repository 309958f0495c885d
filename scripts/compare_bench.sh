#!/usr/bin/env bash
# Builds and runs lumora_compare_bench: parse + HTML of the Node.js API documentation against cmark-gfm.
# Installs cmark-gfm and nodejs (whose package carries the documents) when missing; neither is part of the
# packages test.sh installs. Arguments are passed to the benchmark (e.g. --benchmark_repetitions=5).
# LUMORA_COMPARE_INPUT=FILE benchmarks another document instead.
set -euo pipefail
LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$LUMORA_ROOT/scripts/setup.sh"

LUMORA_COMPARE_PACKAGES=(libcmark-gfm-dev libcmark-gfm-extensions-dev nodejs)
LUMORA_COMPARE_DOCS=/usr/share/doc/nodejs/api

lumora_install_missing
lumora_install_packages "${LUMORA_COMPARE_PACKAGES[@]}"
if [ -z "${LUMORA_COMPARE_INPUT:-}" ] && ! compgen -G "$LUMORA_COMPARE_DOCS/*.md" >/dev/null; then
    echo "warning: $LUMORA_COMPARE_DOCS/*.md not found; the benchmark will have no input"
fi

# Reconfiguring picks up a cmark-gfm installed since the last configure.
cmake -S "$LUMORA_ROOT" -B "$LUMORA_ROOT/build" -G Ninja >/dev/null
cmake --build "$LUMORA_ROOT/build" --target lumora_compare_bench
"$LUMORA_ROOT/build/bench/lumora_compare_bench" "$@"
