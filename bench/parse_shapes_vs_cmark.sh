#!/usr/bin/env bash
# Wall time of `lumora-tool html` against cmark-gfm (GFM extensions on) on inputs shaped to make a block
# parser superlinear: a staircase of nested bullet lists, a staircase of block quotes inside list items
# (items and quotes alternating, every line continuing all of them) and paragraphs each followed by their
# own reference definition. Prints the best of RUNS runs per tool, their ratio and whether the HTML agrees;
# the start-up line is each tool run on an empty file.
# Usage: bench/parse_shapes_vs_cmark.sh [LEVELS [PAIRS [RUNS]]]   (defaults 3000, 100000, 3)
# LUMORA_TOOL=PATH runs another build of the tool; by default build/tools/lumora-tool, built when missing.
set -euo pipefail
LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$LUMORA_ROOT/scripts/setup.sh"

LEVELS="${1:-3000}"
PAIRS="${2:-100000}"
RUNS="${3:-3}"

lumora_install_packages cmark-gfm
TOOL="${LUMORA_TOOL:-$LUMORA_ROOT/build/tools/lumora-tool}"
if [ -z "${LUMORA_TOOL:-}" ] && [ ! -x "$TOOL" ]; then
    cmake -S "$LUMORA_ROOT" -B "$LUMORA_ROOT/build" -G Ninja >/dev/null
    cmake --build "$LUMORA_ROOT/build" --target lumora-tool
fi
CMARK=(cmark-gfm -e table -e strikethrough -e autolink -e tagfilter -e tasklist)

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

: >"$WORK/empty.md"
awk -v n="$LEVELS" 'BEGIN { for (k = 0; k < n; ++k) { printf "%*s- level\n", 2 * k, "" } }' \
    >"$WORK/list_staircase.md"
awk -v n="$LEVELS" 'BEGIN { for (k = 0; k < n; ++k) { for (i = 0; i < k; ++i) printf "  > "; print "- > level" } }' \
    >"$WORK/quote_in_item_staircase.md"
awk -v n="$PAIRS" 'BEGIN { for (i = 0; i < n; ++i) printf "Paragraph %d with [a link][r%d].\n\n[r%d]: /target/%d\n\n", i, i, i, i }' \
    >"$WORK/paragraphs_with_definitions.md"

# best_seconds OUT COMMAND...: the shortest wall time of RUNS runs; the output of the last goes to OUT.
best_seconds() {
    local out="$1"
    shift
    local best="" start end seconds run
    for ((run = 0; run < RUNS; ++run)); do
        start=$(date +%s.%N)
        "$@" >"$out"
        end=$(date +%s.%N)
        seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
        if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best="$seconds"
        fi
    done
    echo "$best"
}

printf '%-28s %9s %10s %10s %7s  %s\n' shape "size MB" "lumora s" "cmark s" ratio html
for shape in empty list_staircase quote_in_item_staircase paragraphs_with_definitions; do
    input="$WORK/$shape.md"
    lumora=$(best_seconds "$WORK/lumora.html" "$TOOL" html "$input")
    cmark=$(best_seconds "$WORK/cmark.html" "${CMARK[@]}" "$input")
    same=$(cmp -s "$WORK/lumora.html" "$WORK/cmark.html" && echo same || echo differs)
    size=$(awk -v b="$(stat -c %s "$input")" 'BEGIN { printf "%.1f", b / 1e6 }')
    ratio=$(awk -v a="$lumora" -v b="$cmark" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
    label="$shape"
    [ "$shape" = empty ] && label="start-up (empty file)"
    printf '%-28s %9s %10s %10s %7s  %s\n' "$label" "$size" "$lumora" "$cmark" "$ratio" "$same"
done
