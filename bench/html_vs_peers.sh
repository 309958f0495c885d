#!/usr/bin/env bash
# `lumora-tool html` and the programs' styled-HTML export (`lumora-tool-full styled-html`, inline styles and
# embedded images) against three peers that turn Markdown into HTML in one process on standard output: md4c
# (the Debian library, driven by a small program of ours built here), cmark-gfm (GFM extensions on) and
# markdown-it (npm, with linkify). The inputs are the Node.js API documents (3.5 MB, as bench/node_api_inputs.sh
# makes them), a tenth of them (0.35 MB) and ten copies (35 MB).
#
# Every program runs RUNS times per input, one after the other in each round, all pinned to the same two
# cores (LUMORA_BENCH_CPUS, default 2,3), so that a busy machine slows both sides of a ratio alike; the
# medians of the wall time and the peak resident size are printed with the ratios against the goals:
# html at most 1.3 times md4c's time on 3.5 and 35 MB, the styled export at most cmark-gfm's time and 2.5
# times md4c's on 35 MB. Where valgrind is installed, the instructions of html and md4c on the 3.5 MB file
# and on an empty file are counted too (goal on 3.5 MB: at most 1.25 times md4c's); LUMORA_BENCH_COUNT=0
# leaves that out.
#
# The script builds nothing in the build folder: it uses the lumora-tool and lumora-tool-full it finds there
# and says how to build them when they are missing. The md4c driver is compiled into a temporary folder;
# markdown-it is installed into a folder of its own under the build folder, html_vs_peers/, once.
# Usage: bench/html_vs_peers.sh [RUNS]   (RUNS default 5; LUMORA_BUILD_DIR names the build folder)
set -euo pipefail
LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$LUMORA_ROOT/scripts/setup.sh"
source "$LUMORA_ROOT/bench/node_api_inputs.sh"

RUNS="${1:-5}"
BUILD_DIR="${LUMORA_BUILD_DIR:-$LUMORA_ROOT/build}"
CPUS="${LUMORA_BENCH_CPUS:-2,3}"
TOOL="$BUILD_DIR/tools/lumora-tool"
FULL_TOOL="$BUILD_DIR/tools/lumora-tool-full"
for program in "$TOOL" "$FULL_TOOL"; do
    if [ ! -x "$program" ]; then
        echo "$program is missing; build it first: cmake --build $BUILD_DIR --target lumora-tool lumora-tool-full" >&2
        exit 1
    fi
done

lumora_install_packages cmark-gfm nodejs time gcc pkg-config libmd4c-html0-dev
COUNT="${LUMORA_BENCH_COUNT:-1}"
if [ "$COUNT" != 0 ] && ! command -v valgrind >/dev/null; then
    COUNT=0
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
lumora_node_api_inputs "$WORK"
: >"$WORK/empty.md"

# md4c's HTML renderer over the whole file, with the GitHub dialect, written as it comes.
cat >"$WORK/md4c_html.c" <<'EOF'
#include <md4c-html.h>
#include <stdio.h>
#include <stdlib.h>

static void Write(const MD_CHAR* text, MD_SIZE size, void* out) { fwrite(text, 1, size, (FILE*)out); }

int main(int argc, char** argv) {
    FILE* in = argc == 2 ? fopen(argv[1], "rb") : NULL;
    if (!in || fseek(in, 0, SEEK_END) != 0)
        return 2;
    const long size = ftell(in);
    char* text = malloc(size > 0 ? (size_t)size : 1);
    if (!text || fseek(in, 0, SEEK_SET) != 0 || fread(text, 1, (size_t)size, in) != (size_t)size)
        return 2;
    fclose(in);
    return md_html(text, (MD_SIZE)size, Write, stdout, MD_DIALECT_GITHUB, 0) == 0 ? 0 : 1;
}
EOF
# shellcheck disable=SC2046
gcc -O2 "$WORK/md4c_html.c" -o "$WORK/md4c-html" $(pkg-config --cflags --libs md4c-html)

MARKDOWN_IT_DIR="$BUILD_DIR/html_vs_peers"
MARKDOWN_IT="$MARKDOWN_IT_DIR/node_modules/.bin/markdown-it"
if [ ! -x "$MARKDOWN_IT" ] && command -v npm >/dev/null; then
    mkdir -p "$MARKDOWN_IT_DIR"
    npm install --silent --no-audit --no-fund --prefix "$MARKDOWN_IT_DIR" markdown-it@14 >/dev/null 2>&1 || true
fi

# Every program from here on, and the shell itself, runs on the same two cores.
taskset -cp "$CPUS" $$ >/dev/null

NAMES=("lumora-tool html" "lumora styled-html" md4c cmark-gfm markdown-it)
# command INDEX FILE: sets CMD to the command line of program INDEX on FILE.
command_of() {
    case "$1" in
    0) CMD=("$TOOL" html "$2") ;;
    1) CMD=(env QT_QPA_PLATFORM=offscreen "$FULL_TOOL" styled-html "$2") ;;
    2) CMD=("$WORK/md4c-html" "$2") ;;
    3) CMD=(cmark-gfm -e table -e strikethrough -e autolink -e tagfilter -e tasklist "$2") ;;
    4) CMD=("$MARKDOWN_IT" --linkify "$2") ;;
    esac
}
available() {
    [ "$1" != 4 ] || [ -x "$MARKDOWN_IT" ]
}

# seconds INDEX FILE: the wall time of one run, its output thrown away.
seconds() {
    command_of "$1" "$2"
    local start="$EPOCHREALTIME"
    "${CMD[@]}" >/dev/null 2>&1
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }'
}

# peak INDEX FILE: the peak resident size of one run in KiB.
peak() {
    command_of "$1" "$2"
    /usr/bin/time -f %M -o "$WORK/peak" "${CMD[@]}" >/dev/null 2>&1
    tail -n 1 "$WORK/peak"
}

# instructions COMMAND...: the instructions valgrind counts for one run.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        awk '/Collected :/ { print $NF }'
}

# verdict RATIO GOAL: "met" or "not met".
verdict() {
    awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g ? "met" : "not met") }'
}

# report LABEL FILE: the table of one input.
report() {
    local label="$1" file="$2" i r
    local -a times=() peaks=() wall=() mem=()
    for i in "${!NAMES[@]}"; do
        times[i]=""
    done
    for r in $(seq "$RUNS"); do
        for i in "${!NAMES[@]}"; do
            if available "$i"; then
                times[i]+="$(seconds "$i" "$file") "
            fi
        done
    done
    for i in "${!NAMES[@]}"; do
        if available "$i"; then
            # shellcheck disable=SC2086
            wall[i]="$(median ${times[i]})"
            mem[i]="$(peak "$i" "$file")"
        fi
    done
    printf '\n%s (%s bytes), median of %s runs on cores %s\n' "$label" "$(stat -c %s "$file")" "$RUNS" "$CPUS"
    printf '  %-20s %8s %10s\n' program "wall s" "peak MiB"
    for i in "${!NAMES[@]}"; do
        if available "$i"; then
            printf '  %-20s %8.3f %10.1f\n' "${NAMES[i]}" "${wall[i]}" "$(awk -v k="${mem[i]}" 'BEGIN { print k / 1024 }')"
        else
            printf '  %-20s %s\n' "${NAMES[i]}" "(not installed)"
        fi
    done
    # ratio OURS THEIRS GOAL
    ratio() {
        local time memory
        time="$(awk -v a="${wall[$1]}" -v b="${wall[$2]}" 'BEGIN { printf "%.2f", a / b }')"
        memory="$(awk -v a="${mem[$1]}" -v b="${mem[$2]}" 'BEGIN { printf "%.2f", a / b }')"
        printf '  %-36s time %5s' "${NAMES[$1]} / ${NAMES[$2]}" "$time"
        [ -z "${3:-}" ] || printf ' (goal <= %s: %s)' "$3" "$(verdict "$time" "$3")"
        printf '   memory %5s\n' "$memory"
    }
    local htmlGoal="" styledCmarkGoal="" styledMd4cGoal=""
    case "$label" in
    3.5*) htmlGoal=1.3 ;;
    35*) htmlGoal=1.3 styledCmarkGoal=1.0 styledMd4cGoal=2.5 ;;
    esac
    ratio 0 2 "$htmlGoal"
    ratio 0 3
    if available 4; then ratio 0 4; fi
    ratio 1 3 "$styledCmarkGoal"
    ratio 1 2 "$styledMd4cGoal"
}

# The first tenth of the documents, cut at the end of a line.
head -c "$(($(stat -c %s "$WORK/api_1x.md") / 10))" "$WORK/api_1x.md" | sed '$d' >"$WORK/api_tenth.md"

echo "lumora-tool: $TOOL"
echo "md4c: $(dpkg-query -W -f='${Version}' libmd4c-html0 2>/dev/null)   cmark-gfm: $(cmark-gfm --version | head -n 1)"
if available 4; then
    echo "markdown-it: $("$MARKDOWN_IT" --version)"
else
    echo "markdown-it: not installed (npm install into $MARKDOWN_IT_DIR failed)"
fi
report "0.35 MB, a tenth of the documents" "$WORK/api_tenth.md"
report "3.5 MB, the documents once" "$WORK/api_1x.md"
report "35 MB, the documents ten times" "$WORK/api_10x.md"

if [ "$COUNT" != 0 ]; then
    printf '\nInstructions (valgrind)\n'
    printf '  %-20s %14s %14s\n' program "empty file" "3.5 MB"
    oursEmpty="$(instructions "$TOOL" html "$WORK/empty.md")"
    ours="$(instructions "$TOOL" html "$WORK/api_1x.md")"
    theirsEmpty="$(instructions "$WORK/md4c-html" "$WORK/empty.md")"
    theirs="$(instructions "$WORK/md4c-html" "$WORK/api_1x.md")"
    printf '  %-20s %14s %14s\n' "lumora-tool html" "$oursEmpty" "$ours" md4c "$theirsEmpty" "$theirs"
    ratio="$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')"
    printf '  %-36s %5s (goal <= 1.25: %s)   empty file %.1f\n' "lumora-tool html / md4c" "$ratio" \
        "$(verdict "$ratio" 1.25)" "$(awk -v a="$oursEmpty" -v b="$theirsEmpty" 'BEGIN { print a / b }')"
fi
