#!/usr/bin/env bash
# Start-up of `vesk` and `veskedit` against a bare Qt Widgets program showing a main window
# (bench/bare_qt_window.cpp): the milliseconds from exec to the first window mapped and to its first paint
# (bench/first_window.cpp), under an X server of its own (Xvfb), each program pinned to the same two cores,
# the programs taking turns RUNS times after one run each to warm the caches. The programs start without a
# file, with their settings in an empty folder. Prints the medians and each program's ratio to the bare one.
# Two more peers run beside them when they are built: bench/bare_qt_text_window.cpp (the bare window with
# one line of text: what Qt spends before it can draw any text) and bench/bare_qt_bars_window.cpp (Qt's
# own menu, tool and status bars): their rows show how much of the distance Qt spends on what the first
# windows show.
# Builds nothing: the targets vesk, veskedit, bare_qt_window and first_window must be built.
# Usage: bench/startup_vs_bare_qt.sh [RUNS]   (RUNS default 21; LUMORA_BUILD_DIR names the build folder,
# LUMORA_BENCH_CORES the cores, default 2,3; LUMORA_BENCH_BEFORE_DIR a folder with an earlier build's bin/vesk
# and bin/veskedit, which then take their turns beside these as "vesk before" and "veskedit before", so that
# a change is measured in the same minutes as what it changed)
set -euo pipefail
LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${LUMORA_BUILD_DIR:-$LUMORA_ROOT/build}"
CORES="${LUMORA_BENCH_CORES:-2,3}"
RUNS="${1:-21}"
WAITER="$BUILD_DIR/bench/first_window"
PROGRAMS=("$BUILD_DIR/bench/bare_qt_window" "$BUILD_DIR/bin/vesk" "$BUILD_DIR/bin/veskedit")
for program in "$WAITER" "${PROGRAMS[@]}"; do
    if [ ! -x "$program" ]; then
        echo "$program is missing: cmake --build $BUILD_DIR --target vesk veskedit bare_qt_window first_window" >&2
        exit 1
    fi
done
for peer in bare_qt_text_window bare_qt_bars_window; do
    [ -x "$BUILD_DIR/bench/$peer" ] && PROGRAMS+=("$BUILD_DIR/bench/$peer")
done
BEFORE_DIR="${LUMORA_BENCH_BEFORE_DIR:-}"
if [ -n "$BEFORE_DIR" ]; then
    for program in "$BEFORE_DIR/bin/vesk" "$BEFORE_DIR/bin/veskedit"; do
        [ -x "$program" ] || { echo "$program is missing" >&2; exit 1; }
        PROGRAMS+=("$program")
    done
fi
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }

WORK="$(mktemp -d)"
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
# A display of its own, the first free one, as the server reports it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.err" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$WORK/display" ] && break
    sleep 0.05
done
[ -s "$WORK/display" ] || { cat "$WORK/xvfb.err" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$WORK/display")"
export APPDATA="$WORK/appdata" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$APPDATA" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

median() {
    printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

# run PROGRAM: "MAP PAINT" in milliseconds.
run() {
    taskset -c "$CORES" "$WAITER" "$1" 2>>"$WORK/programs.err"
}

declare -A maps paints
for program in "${PROGRAMS[@]}"; do
    run "$program" >/dev/null
done
for _ in $(seq "$RUNS"); do
    for program in "${PROGRAMS[@]}"; do
        read -r map paint < <(run "$program")
        maps[$program]+="$map "
        paints[$program]+="$paint "
    done
done

bare="${PROGRAMS[0]}"
# shellcheck disable=SC2086
bareMap="$(median ${maps[$bare]})" barePaint="$(median ${paints[$bare]})"
printf 'Start-up under Xvfb on cores %s, median of %s runs, milliseconds from exec\n' "$CORES" "$RUNS"
printf '  %-20s %10s %12s %10s %12s\n' program "to map" "to paint" "map x" "paint x"
for program in "${PROGRAMS[@]}"; do
    # shellcheck disable=SC2086
    map="$(median ${maps[$program]})" paint="$(median ${paints[$program]})"
    name="$(basename "$program")"
    [ -n "$BEFORE_DIR" ] && [ "$(dirname "$program")" = "$BEFORE_DIR/bin" ] && name+=" before"
    awk -v name="$name" -v m="$map" -v p="$paint" -v bm="$bareMap" -v bp="$barePaint" \
        'BEGIN { printf "  %-20s %10.1f %12.1f %10.2f %12.2f\n", name, m, p, m / bm, p / bp }'
done
printf '  goal: vesk and veskedit to map within 1.15 x bare_qt_window\n'
