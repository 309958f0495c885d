#!/usr/bin/env bash
# The viewer's time to its first page and to the whole document laid out, against headless Chromium's first
# paint of cmark-gfm's HTML of the same file, on the Node.js API documents (3.5 MB, /usr/share/doc/nodejs/api/*.md
# in name order as bench/bench_input.h reads them) and on ten copies of them (35 MB). The viewer is the real
# `vesk` under Xvfb, run with VESK_TIMING=1, which stamps reading the file, each paint of the document and the
# end of the layout on standard error; Chromium logs its paint timing entries from a script in the page.
# On the 35 MB file the viewer then takes a zoom step in and one out at the top, goes to the end (End), and
# there takes ten zoom steps (five in, five out) and a window resize, each keeping the reading place at the end:
# the time from the key or the resize to the new first page and to laid out, and the resident memory after
# the first and the tenth step at the end. Then, in runs of their own, End, a zoom step, Select All and a
# resize right after the first page, while the rest is laid out: the time from the key to the next paint and
# to laid out. Prints the median of RUNS runs.
# Usage: bench/viewer_vs_chromium.sh [RUNS]   (RUNS default 3; LUMORA_BUILD_DIR names the build folder)
set -euo pipefail
LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${LUMORA_BUILD_DIR:-$LUMORA_ROOT/build}"
VESK="$BUILD_DIR/bin/vesk"
# How long to wait for a paint or a layout before giving up on a run.
WAIT_SECONDS=300

now_ms() {
    local ns
    ns="$(date +%s%N)"
    echo "${ns:0:-6}.${ns: -6:3}"
}

# wait_for LOG EVENT COUNT: until LOG holds COUNT lines of the event, or the wait runs out.
wait_for() {
    local log="$1" event="$2" count="$3" waited=0
    while [ "$(grep -c "^vesk-timing $event " "$log" || true)" -lt "$count" ]; do
        sleep 0.05
        waited=$((waited + 1))
        if [ "$waited" -ge $((WAIT_SECONDS * 20)) ]; then
            echo "timed out waiting for $event" >&2
            return 1
        fi
    done
}

# Inside the X server of xvfb-run: one viewer run on FILE, its stamps in LOG, the script's own in MARKS.
if [ "${1:-}" = "--inside-x" ]; then
    file="$2" log="$3" marks="$4" actions="$5"
    export VESK_TIMING=1
    APPDATA="$(mktemp -d)"
    export APPDATA
    echo "launch $(now_ms)" >"$marks"
    "$VESK" "$file" 2>"$log" &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true; rm -rf "$APPDATA"' EXIT
    if [ "${actions#load-}" != "$actions" ]; then
        window="$(xdotool search --sync --pid "$pid" --name 'Quorvel' | head -n 1)"
        xdotool windowfocus --sync "$window"
        # The first paint after the file was read: the first page, the rest not laid out yet.
        until awk '$2 == "read-end" { read = 1 } read && $2 == "paint" { found = 1 } END { exit !found }' "$log"; do
            sleep 0.01
        done
        echo "$actions $(now_ms)" >>"$marks"
        case "$actions" in
        load-end) xdotool key --clearmodifiers End ;;
        load-zoom) xdotool key --clearmodifiers ctrl+KP_Add ;;
        load-selectall) xdotool key --clearmodifiers ctrl+a ;;
        load-resize) xdotool windowsize "$window" 1000 700 ;;
        esac
        wait_for "$log" laid-out 1
        exit 0
    fi
    wait_for "$log" laid-out 1
    if [ "$actions" = "zoom" ]; then
        window="$(xdotool search --sync --pid "$pid" --name 'Quorvel' | head -n 1)"
        xdotool windowfocus --sync "$window"
        done_count=1
        # step NAME KEY: the key (or "resize" for a new window size), then until the layout is done again.
        step() {
            echo "$1 $(now_ms)" >>"$marks"
            if [ "$2" = resize ]; then
                xdotool windowsize "$window" 1000 700
            else
                xdotool key --clearmodifiers "$2"
            fi
            done_count=$((done_count + 1))
            wait_for "$log" laid-out "$done_count"
        }
        step top-in ctrl+KP_Add
        step top-out ctrl+KP_Subtract
        xdotool key --clearmodifiers End
        sleep 1
        for n in 1 2 3 4 5 6 7 8 9 10; do
            key=ctrl+KP_Add
            [ "$n" -gt 5 ] && key=ctrl+KP_Subtract
            step "end-zoom$n" "$key"
        done
        step end-resize resize
    fi
    exit 0
fi

source "$LUMORA_ROOT/scripts/setup.sh"
source "$LUMORA_ROOT/bench/node_api_inputs.sh"
RUNS="${1:-3}"
lumora_install_packages cmark-gfm nodejs chromium xvfb xauth xdotool
cmake --build "$BUILD_DIR" --target vesk >/dev/null

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
lumora_node_api_inputs "$WORK"

# viewer_run FILE ACTIONS: one run; prints "open FIRST_AFTER_READ FIRST_AFTER_READ_START FIRST_AFTER_LAUNCH
# LAID_OUT_AFTER_READ", then for each action of the marks "NAME FIRST LAID_OUT RESIDENT_MIB".
viewer_run() {
    local file="$1" actions="$2"
    xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --inside-x "$file" "$WORK/log" "$WORK/marks" "$actions" \
        >/dev/null 2>"$WORK/xvfb.err" || { cat "$WORK/xvfb.err" >&2; return 1; }
    cat "$WORK/marks" - <"$WORK/log" | awk '
        $1 == "launch" { launch = $2; next }
        $1 == "vesk-timing" {
            n++; event[n] = $2; at[n] = $3; extra[n] = $4; next
        }
        { marks++; markName[marks] = $1; markAt[marks] = $2 }
        END {
            for (i = 1; i <= n; i++) {
                if (event[i] == "read-start") readStart = at[i];
                if (event[i] == "read-end") { readEnd = at[i]; break }
            }
            for (i = 1; i <= n; i++) if (event[i] == "paint" && at[i] > readEnd) { first = at[i]; break }
            for (i = 1; i <= n; i++) if (event[i] == "laid-out") { laidOut = at[i]; break }
            printf "open %.0f %.0f %.0f %.0f\n", first - readEnd, first - readStart, first - launch, laidOut - readEnd;
            for (m = 1; m <= marks; m++) {
                t = markAt[m]; p = ""; l = ""; r = "";
                for (i = 1; i <= n; i++) if (event[i] == "paint" && at[i] > t) { p = at[i]; break }
                for (i = 1; i <= n; i++) if (event[i] == "laid-out" && at[i] > t) { l = at[i]; r = extra[i]; break }
                printf "%s %.0f %.0f %s\n", markName[m], p - t, l - t, r;
            }
        }'
}

# chromium_run HTML: one run; prints "FIRST_PAINT_AFTER_NAVIGATION FIRST_PAINT_AFTER_LAUNCH".
chromium_run() {
    local html="$1" profile launch pid waited=0
    profile="$(mktemp -d)"
    local flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
        --disable-component-update --disable-sync "--user-data-dir=$profile" --enable-logging=stderr --v=0)
    [ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
    launch="$(now_ms)"
    # A process group of its own, so that its helper processes end with it before its profile is removed.
    setsid chromium "${flags[@]}" --dump-dom "file://$html" >/dev/null 2>"$WORK/chromium.err" &
    pid=$!
    until grep -q 'paint-timing first-paint' "$WORK/chromium.err"; do
        sleep 0.05
        waited=$((waited + 1))
        if [ "$waited" -ge $((WAIT_SECONDS * 20)) ] || ! kill -0 "$pid" 2>/dev/null; then
            break
        fi
    done
    kill -- -"$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    while pgrep -g "$pid" >/dev/null; do sleep 0.05; done
    rm -rf "$profile"
    grep -a -o 'paint-timing first-paint [0-9.]* [0-9.]*' "$WORK/chromium.err" | head -n 1 |
        awk -v launch="$launch" '{printf "%.0f %.0f\n", $3, $4 + $3 - launch}'
}

# page MARKDOWN HTML: cmark-gfm's HTML of the file in a page that logs its paint timing entries.
page() {
    {
        printf '<!DOCTYPE html><html><head><meta charset="utf-8"><script>'
        printf 'new PerformanceObserver(function (list) { for (const e of list.getEntries()) '
        printf 'console.log("paint-timing " + e.name + " " + e.startTime + " " + performance.timeOrigin); })'
        printf '.observe({type: "paint", buffered: true});</script></head><body>\n'
        cmark-gfm -e table -e strikethrough -e autolink -e tagfilter -e tasklist "$1"
        printf '</body></html>\n'
    } >"$2"
}

# column N LINES...: the medians of field N of lines.
column() {
    local n="$1"
    shift
    median $(printf '%s\n' "$@" | awk -v n="$n" '{print $n}')
}

# goal MILLISECONDS: whether a first page came within half a second.
goal() {
    awk -v t="$1" 'BEGIN { print (t != "" && t <= 500) ? "met" : "not met" }'
}

report() {
    local label="$1" file="$2" actions="$3" opens=() others=() chromes=() line first
    page "$file" "$WORK/page.html"
    for _ in $(seq "$RUNS"); do
        while read -r line; do
            case "$line" in
            open\ *) opens+=("$line") ;;
            *) others+=("$line") ;;
            esac
        done < <(viewer_run "$file" "$actions")
        chromes+=("$(chromium_run "$WORK/page.html")")
    done
    printf '\n%s (%s bytes), median of %s runs, milliseconds\n' "$label" "$(stat -c %s "$file")" "$RUNS"
    first="$(column 2 "${opens[@]}")"
    printf '  vesk first page:      %6s after the file was read (goal <= 500: %s), %6s after reading began, %6s after launch\n' \
        "$first" "$(goal "$first")" "$(column 3 "${opens[@]}")" "$(column 4 "${opens[@]}")"
    printf '  vesk laid out whole:  %6s after the file was read\n' "$(column 5 "${opens[@]}")"
    printf '  chromium first paint: %6s after navigation began, %6s after launch\n' \
        "$(column 1 "${chromes[@]}")" "$(column 2 "${chromes[@]}")"
    if [ "$actions" = "zoom" ]; then
        local name rows rest page
        printf '  %-10s %12s %12s %14s\n' action "first page" "laid out" "resident MiB"
        for name in top-in top-out end-zoom1 end-zoom2 end-zoom3 end-zoom4 end-zoom5 end-zoom6 end-zoom7 end-zoom8 \
            end-zoom9 end-zoom10 end-resize; do
            mapfile -t rows < <(printf '%s\n' "${others[@]}" | awk -v n="$name" '$1 == n')
            page="$(column 2 "${rows[@]}")"
            printf '  %-10s %12s %12s %14s   first page goal <= 500: %s\n' "$name" "$page" "$(column 3 "${rows[@]}")" \
                "$(column 4 "${rows[@]}")" "$(goal "$page")"
        done
        printf '  while loading (each in a run of its own, right after the first page):\n'
        printf '  %-10s %12s %12s\n' action "next paint" "laid out"
        for name in load-end load-zoom load-selectall load-resize; do
            mapfile -t rows < <(for _ in $(seq "$RUNS"); do viewer_run "$file" "$name"; done | awk -v n="$name" '$1 == n')
            page="$(column 2 "${rows[@]}")"
            printf '  %-10s %12s %12s   next paint goal <= 500: %s\n' "${name#load-}" "$page" "$(column 3 "${rows[@]}")" \
                "$(goal "$page")"
        done
        first="$(printf '%s\n' "${others[@]}" | awk '$1 == "end-zoom1" {print $4}')"
        rest="$(printf '%s\n' "${others[@]}" | awk '$1 == "end-zoom10" {print $4}')"
        awk -v a="$(median $first)" -v b="$(median $rest)" 'BEGIN {
            g = (b - a) / a;
            printf "  resident after ten zoom steps / after the first: %.3f (goal <= 1.10: %s)\n", b / a,
                g <= 0.10 ? "met" : "not met";
        }'
    fi
}

echo "vesk: $VESK"
echo "chromium: $(chromium --version 2>/dev/null | head -n 1)"
report "3.5 MB, the documents once" "$WORK/api_1x.md" none
report "35 MB, the documents ten times" "$WORK/api_10x.md" zoom
