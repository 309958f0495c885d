#!/usr/bin/env bash
# Wall time, CPU time and peak memory of `lumora-tool svg` on large SVG pictures, as the viewer draws one
# it is shown: long strokes from anywhere to anywhere, a scribble of short strokes with round joins, many
# small rectangles (each refused), an outline of many points with a little noise (drawn) and cubic curves
# from anywhere to anywhere (refused), each SIZE megabytes of text; then pictures of a fixed size: a gradient
# of 50,000 stops filled ten times over 400 x 400 of its pixels, and a plot (a polyline) and a map outline (a
# polygon) of 80,000 points each, stroked, all three drawn. All are 1000 x 1000 pixels. Prints how each
# ended, the peak memory above the tool's on an empty picture (the first line) per byte of the picture, and
# for the fixed-size pictures the wall time of rsvg-convert on the same file when it is installed.
# Usage: bench/svg_memory.sh [SIZE]   (SIZE default 20; LUMORA_BUILD_DIR names the build folder)
set -euo pipefail
LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$LUMORA_ROOT/scripts/setup.sh"

SIZE="${1:-20}"
BUILD_DIR="${LUMORA_BUILD_DIR:-$LUMORA_ROOT/build}"

lumora_install_packages time
cmake --build "$BUILD_DIR" --target lumora-tool >/dev/null
TOOL="$BUILD_DIR/tools/lumora-tool"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
BYTES=$((SIZE * 1000 * 1000))
HEAD='<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000">'

echo "$HEAD</svg>" >"$WORK/empty.svg"
awk -v n="$BYTES" -v head="$HEAD" 'BEGIN {
    srand(1); s = head "<path fill=\"none\" stroke=\"black\" d=\"M10 10"; printf "%s", s; size = length(s)
    while (size < n) { t = sprintf(" L%.2f %.2f", rand() * 1000, rand() * 1000); printf "%s", t; size += length(t) }
    print "\"/></svg>" }' >"$WORK/strokes.svg"
awk -v n="$BYTES" -v head="$HEAD" 'BEGIN {
    srand(2); s = head "<path fill=\"none\" stroke=\"black\" stroke-linejoin=\"round\" d=\"M500 500"
    printf "%s", s; size = length(s)
    while (size < n) { t = sprintf(" l%.1f %.1f", rand() * 1.8 - 0.9, rand() * 1.8 - 0.9); printf "%s", t; size += length(t) }
    print "\"/></svg>" }' >"$WORK/scribble.svg"
awk -v n="$BYTES" -v head="$HEAD" 'BEGIN {
    srand(3); printf "%s\n", head; size = length(head)
    while (size < n) {
        t = sprintf("<rect x=\"%.1f\" y=\"%.1f\" width=\"5\" height=\"5\" fill=\"#336699\"/>\n", rand() * 995, rand() * 995)
        printf "%s", t; size += length(t)
    }
    print "</svg>" }' >"$WORK/rectangles.svg"
awk -v n="$BYTES" -v head="$HEAD" 'BEGIN {
    srand(4); points = int(n / 12); s = head "<polygon fill=\"red\" points=\""; printf "%s", s
    for (i = 0; i < points; ++i) {
        a = 6.283185307179586 * i / points; r = 400 + rand() * 6 - 3
        printf "%.1f,%.1f ", 500 + r * cos(a), 500 + r * sin(a)
    }
    print "\"/></svg>" }' >"$WORK/outline.svg"
awk -v n="$BYTES" -v head="$HEAD" 'BEGIN {
    srand(5); s = head "<path fill=\"none\" stroke=\"black\" d=\"M10 10"; printf "%s", s; size = length(s)
    while (size < n) {
        t = sprintf(" C%.1f %.1f %.1f %.1f %.1f %.1f", rand() * 1000, rand() * 1000, rand() * 1000, rand() * 1000,
                    rand() * 1000, rand() * 1000)
        printf "%s", t; size += length(t)
    }
    print "\"/></svg>" }' >"$WORK/curves.svg"
awk 'BEGIN {
    srand(6); printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\"><defs><linearGradient id=\"g\">"
    for (i = 0; i < 50000; ++i) printf "<stop offset=\"%.5f\" stop-color=\"#%03x\"/>", i / 49999, int(rand() * 4096)
    printf "</linearGradient></defs>"
    for (i = 0; i < 10; ++i) printf "<rect width=\"400\" height=\"400\" fill=\"url(#g)\"/>"
    print "</svg>" }' >"$WORK/gradient.svg"
awk -v head="$HEAD" 'BEGIN {
    srand(7); printf "%s<polyline fill=\"none\" stroke=\"#1565c0\" stroke-width=\"2\" points=\"", head
    for (i = 0; i < 80000; ++i) printf "%.2f,%.2f ", i / 80, 500 + 300 * sin(i / 4000) + int(rand() * 13) * 0.25
    print "\"/></svg>" }' >"$WORK/plot.svg"
awk -v head="$HEAD" 'BEGIN {
    srand(8); printf "%s<polygon fill=\"#c8e6c9\" stroke=\"#2e7d32\" stroke-width=\"2\" points=\"", head
    for (i = 0; i < 80000; ++i) {
        a = 6.283185307179586 * i / 80000; r = 400 + 30 * sin(a * 37) + int(rand() * 11) * 0.2
        printf "%.2f,%.2f ", 500 + r * cos(a), 500 + r * sin(a)
    }
    print "\"/></svg>" }' >"$WORK/map.svg"

printf '  %-12s %10s %8s %8s %10s %8s %8s  %s\n' picture MB wall cpu "peak MiB" "B/byte" "rsvg" result
startup=0
for name in empty strokes scribble rectangles outline curves gradient plot map; do
    file="$WORK/$name.svg"
    if QT_QPA_PLATFORM=offscreen /usr/bin/time -f "%e %M %U %S" -o "$WORK/time" \
        "$TOOL" svg "$file" "$WORK/out.png" >"$WORK/out" 2>"$WORK/err"; then
        result="drawn $(tail -n 1 "$WORK/out")"
    else
        result="$(grep -v XDG_RUNTIME_DIR "$WORK/err" | tail -n 1)"
    fi
    read -r wall peak user system < <(tail -n 1 "$WORK/time")
    bytes=$(stat -c %s "$file")
    [ "$name" = empty ] && startup="$peak"
    theirs=-
    case "$name" in
    gradient | plot | map)
        if command -v rsvg-convert >/dev/null 2>&1; then
            start=$(date +%s.%N)
            if rsvg-convert -o "$WORK/theirs.png" "$file" 2>/dev/null; then
                theirs=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
            else
                theirs=failed
            fi
        fi
        ;;
    esac
    awk -v name="$name" -v b="$bytes" -v w="$wall" -v k="$peak" -v k0="$startup" -v u="$user" -v s="$system" \
        -v t="$theirs" -v r="$result" 'BEGIN {
        perByte = name == "empty" ? "-" : sprintf("%.2f", (k - k0) * 1024 / b)
        printf "  %-12s %10.1f %8.2f %8.2f %10.1f %8s %8s  %s\n", name, b / 1e6, w, u + s, k / 1024, perByte, t, r }'
done
