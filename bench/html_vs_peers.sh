#!/usr/bin/env bash
# Wall time and peak memory of `lumora-tool html` against cmark-gfm (GFM extensions) and, where it is
# installed, md4c's md2html: each one process turning a file into HTML on standard output, on the Node.js
# API documents (3.5 MB, /usr/share/doc/nodejs/api/*.md in name order as bench/bench_input.h reads them)
# and on ten copies of them (35 MB). Prints the median of RUNS runs and the ratios lumora / cmark-gfm
# against the goals: on 35 MB at most 0.8 of the time and 0.6 of the memory, on 3.5 MB no slower. The CPU
# seconds (user + system) are printed too: on a busy machine they vary less than the wall time. lumora-tool
# puts its allocator on huge pages for large input; cmark-gfm run the same way is shown for comparison.
# The programs' styled-HTML export (`lumora-tool-full styled-html`, inline styles and embedded images) is
# measured beside them, against the goals: on 35 MB at most the time and half the memory of cmark-gfm.
# Usage: bench/html_vs_peers.sh [RUNS]   (RUNS default 3; LUMORA_BUILD_DIR names the build folder)
set -euo pipefail
LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$LUMORA_ROOT/scripts/setup.sh"
source "$LUMORA_ROOT/bench/node_api_inputs.sh"

RUNS="${1:-3}"
BUILD_DIR="${LUMORA_BUILD_DIR:-$LUMORA_ROOT/build}"

lumora_install_packages cmark-gfm nodejs time
cmake --build "$BUILD_DIR" --target lumora-tool lumora-tool-full >/dev/null
TOOL="$BUILD_DIR/tools/lumora-tool"
# The export draws formulas, so it needs a GUI application; no display is wanted.
STYLED=(env QT_QPA_PLATFORM=offscreen "$BUILD_DIR/tools/lumora-tool-full" styled-html)

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
lumora_node_api_inputs "$WORK"

# measure COMMAND...: the medians of RUNS runs as "wall-seconds peak-KiB cpu-seconds".
measure() {
    local times=() peaks=() cpus=() wall peak user system
    for _ in $(seq "$RUNS"); do
        /usr/bin/time -f "%e %M %U %S" -o "$WORK/time" "$@" >/dev/null
        read -r wall peak user system < <(tail -n 1 "$WORK/time")
        times+=("$wall")
        peaks+=("$peak")
        cpus+=("$(awk -v u="$user" -v s="$system" 'BEGIN {print u + s}')")
    done
    echo "$(median "${times[@]}") $(median "${peaks[@]}") $(median "${cpus[@]}")"
}

# row LABEL MEASURE: one line of the table.
row() {
    local wall peak cpu
    read -r wall peak cpu <<<"$2"
    printf '  %-20s %8.2f %10.1f %8.2f\n' "$1" "$wall" "$(awk -v k="$peak" 'BEGIN {print k / 1024}')" "$cpu"
}

# ratio LABEL OURS THEIRS TIME_GOAL MEMORY_GOAL: our time, memory and cpu over theirs, against the goals.
ratio() {
    awk -v l="$1" -v o="$2" -v t="$3" -v tg="$4" -v mg="$5" 'BEGIN {
        split(o, a, " "); split(t, b, " ");
        rt = a[1] / b[1]; rm = a[2] / b[2]; rc = a[3] / b[3];
        printf "  %-20s time %.2f", l, rt;
        if (tg != "") printf " (goal <= %s: %s)", tg, rt <= tg ? "met" : "not met";
        printf "   memory %.2f", rm;
        if (mg != "") printf " (goal <= %s: %s)", mg, rm <= mg ? "met" : "not met";
        printf "   cpu %.2f\n", rc;
    }'
}

# report LABEL FILE TIME_GOAL MEMORY_GOAL STYLED_TIME_GOAL STYLED_MEMORY_GOAL: one table per input size.
report() {
    local label="$1" file="$2" timeGoal="$3" memoryGoal="$4" styledTimeGoal="$5" styledMemoryGoal="$6"
    local ours styled theirs theirsHuge md4c=""
    local cmark=(cmark-gfm -e table -e strikethrough -e autolink -e tagfilter -e tasklist "$file")
    ours="$(measure "$TOOL" html "$file")"
    styled="$(measure "${STYLED[@]}" "$file")"
    theirs="$(measure "${cmark[@]}")"
    theirsHuge="$(measure env GLIBC_TUNABLES=glibc.malloc.hugetlb=1 "${cmark[@]}")"
    if command -v md2html >/dev/null; then
        md4c="$(measure md2html --github "$file")"
    fi
    printf '\n%s (%s bytes), median of %s runs\n' "$label" "$(stat -c %s "$file")" "$RUNS"
    printf '  %-20s %8s %10s %8s\n' program "wall s" "peak MiB" "cpu s"
    row "lumora-tool html" "$ours"
    row "lumora styled-html" "$styled"
    row "cmark-gfm" "$theirs"
    row "cmark-gfm huge pages" "$theirsHuge"
    if [ -n "$md4c" ]; then
        row "md2html" "$md4c"
    else
        printf '  %-20s %s\n' md2html "(not installed)"
    fi
    ratio "lumora / cmark-gfm" "$ours" "$theirs" "$timeGoal" "$memoryGoal"
    ratio "styled / cmark-gfm" "$styled" "$theirs" "$styledTimeGoal" "$styledMemoryGoal"
    awk -v o="$ours" -v t="$theirsHuge" 'BEGIN {
        split(o, a, " "); split(t, b, " ");
        printf "  lumora / cmark-gfm on huge pages   time %.2f   memory %.2f   cpu %.2f\n", a[1] / b[1], a[2] / b[2], a[3] / b[3];
    }'
}

echo "lumora-tool: $TOOL"
echo "cmark-gfm: $(cmark-gfm --version | head -n 1)"
report "3.5 MB, the documents once" "$WORK/api_1x.md" 1.0 "" "" ""
report "35 MB, the documents ten times" "$WORK/api_10x.md" 0.8 0.6 1.0 0.5
