#!/usr/bin/env bash
# The tool's display-list dump of a fenced bar chart laid out as the editor does (--diagrams) in a content
# area 640 wide: 360 high, ticks "0" to "2" in steps of 0.5, two bars in the palette's first colour. Then the
# same dump under a German locale, which must not change a single character (no decimal comma). The locale
# is made in WORK_DIR with localedef when the system lacks it; without it the test is skipped (exit 77).
# Usage: chart_dump_test.sh LUMORA_TOOL FIXTURE WORK_DIR
set -euo pipefail
tool="$1"
fixture="$2"
work="$3"

layout() {
    "$tool" layout --diagrams --fixed-metrics --width 672 "$fixture"
}

dump="$(layout)"
fail() {
    echo "FAIL: $1"
    echo "$dump"
    exit 1
}
grep -q '^block 0 top=16 height=360 ' <<<"$dump" || fail "the chart block is not 360 high"
ticks="$(grep -o 'text="[^"]*"' <<<"$dump" | head -n 5 | tr '\n' ' ')"
[ "$ticks" = 'text="0" text="0.5" text="1" text="1.5" text="2" ' ] || fail "ticks are $ticks"
bars="$(grep -c 'Rectangle .* h=[0-9.]* fill=#FF4E79A7' <<<"$dump")"
[ "$bars" -eq 3 ] || fail "$bars rectangles in the first palette colour, not a legend swatch and two bars"

if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    export LOCPATH="$work/locales"
    if [ ! -d "$LOCPATH/de_DE.UTF-8" ]; then
        mkdir -p "$LOCPATH"
        if ! localedef -i de_DE -f UTF-8 "$LOCPATH/de_DE.UTF-8" >/dev/null 2>&1; then
            echo "SKIP: no German locale and localedef could not make one"
            exit 77
        fi
    fi
fi
if [ "$(LC_ALL=de_DE.UTF-8 locale decimal_point 2>/dev/null)" != "," ]; then
    echo "SKIP: the German locale is not in effect"
    exit 77
fi
german="$(LC_ALL=de_DE.UTF-8 layout)"
[ "$german" = "$dump" ] || {
    diff <(echo "$dump") <(echo "$german") || true
    fail "the dump differs under a German locale"
}
echo "ok"
