#!/usr/bin/env bash
# The tool's models of a fixture with every diagram kind, and the display-list dump of the diamond graph
# laid out as the editor does (--diagrams): B and C on one row, 30 apart, centred under A, D under them.
# Usage: mermaid_dump_test.sh LUMORA_TOOL DIAGRAMS_FIXTURE DIAMOND_FIXTURE
set -euo pipefail
tool="$1"
diagrams="$2"
diamond="$3"

fail() {
    echo "FAIL: $1"
    echo "$2"
    exit 1
}

models="$("$tool" mermaid "$diagrams")"
[ "$(grep -c '^diagram ' <<<"$models")" -eq 9 ] || fail "not nine diagrams" "$models"
[ "$(grep -c '^  kind Flowchart' <<<"$models")" -eq 7 ] || fail "not seven flowcharts" "$models"
grep -q '^  node 1 B Diamond "Is it ready?"$' <<<"$models" || fail "no diamond node" "$models"
grep -q '^  edge 1 -> 2 Solid arrow "yes"$' <<<"$models" || fail "no labelled edge" "$models"
grep -q '^  edge 0 -> 1 Thick arrow ""$' <<<"$models" || fail "no thick edge" "$models"
grep -q '^  direction RL$' <<<"$models" || fail "no right-to-left chart" "$models"
grep -q '^  actor 1 B "Bob"$' <<<"$models" || fail "no actor" "$models"
grep -q '^  message 1 -> 0 Dashed Arrow - "Hi Alice"$' <<<"$models" || fail "no deactivating message" "$models"
grep -q '^  note Over 0..1 "A note across both"$' <<<"$models" || fail "no note" "$models"
grep -q '^  kind Pie title "Pets"$' <<<"$models" || fail "no pie title" "$models"
grep -q '^  slice "Cats" 85.5$' <<<"$models" || fail "no slice" "$models"

dump="$("$tool" layout --diagrams --fixed-metrics --width 672 "$diamond")"
# The outlined node boxes: "x y w" of each, in node order A, B, C, D.
boxes="$(sed -n 's/^item [0-9]* Rectangle x=\([0-9.]*\) y=\([0-9.]*\) w=\([0-9.]*\) .*strokeWidth=1.5$/\1 \2 \3/p' <<<"$dump")"
[ "$(wc -l <<<"$boxes")" -eq 4 ] || fail "not four node boxes" "$dump"
awk '
    { x[NR] = $1; y[NR] = $2; w[NR] = $3 }
    END {
        if (y[2] != y[3]) { print "B and C are not on one row"; exit 1 }
        if (x[3] - (x[2] + w[2]) != 30) { print "B and C are not 30 apart"; exit 1 }
        if (x[2] + (x[3] + w[3] - x[2]) / 2 != x[1] + w[1] / 2) { print "B and C are not centred under A"; exit 1 }
        if (x[4] != x[1] || !(y[4] > y[2] && y[2] > y[1])) { print "D is not under them"; exit 1 }
    }' <<<"$boxes" || fail "diamond graph" "$dump"
echo "ok"
