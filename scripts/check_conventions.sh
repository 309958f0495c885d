#!/usr/bin/env bash
# Fails where the library, the programs or the developer tool write again a rule that CONVENTIONS.md gives one
# home ("Where shared rules live"), naming each line and the helper to call. A line the allow list
# (scripts/conventions_allowed.txt, "RULE PATH  # why") names for its rule passes. Takes the tree to check,
# the repository by default.
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

# An expression compared with a character: a name with members, calls and subscripts (text.at(i - 2)).
expr='[A-Za-z_]\w*(?:(?:\.|->)[A-Za-z_]\w*|\((?:[^()]|\([^()]*\))*\)|\[[^][]*\])*'
char="u?'(?:\\\\.|[^'])+'"

# Each rule: name, the helper and its home, the files that are that home, the Perl pattern of a line that
# writes the rule by hand, and a pattern of lines that match it but write another rule ("" for none).
rules=(
    "qstring-arg" "FormatText (lumora/core/base/format.h)" "" '\.arg\(' ""
    "space-or-tab" "IsSpaceOrTab (lumora/core/base/char_classes.h)" "lumora/core/base/char_classes.h"
    "($expr) [=!]= u?' ' (?:\|\||&&) \g1 [=!]= u?'\\\\t'|($expr) [=!]= u?'\\\\t' (?:\|\||&&) \g2 [=!]= u?' '"
    "($expr) [=!]= $char (?:\|\||&&) \g1 [=!]= $char (?:\|\||&&) \g1 [=!]="
    "zoom-range" "ClampZoom, MinZoomPercent, MaxZoomPercent (lumora/layout/interaction/zoom_steps.h)"
    "lumora/layout/interaction/zoom_steps.h lumora/layout/interaction/zoom_steps.cpp"
    '(?i:zoom).*\b(?:25|500)\b|\b(?:25|500)\b.*(?i:zoom)' ""
    "hex-colour" "TryParseHexColor (lumora/core/base/hex_color.h)"
    "lumora/core/base/hex_color.h lumora/core/base/char_classes.h"
    '\*\s*17\b|\b17\s*\*|\bint\s+\w*HexDigit\w*\s*\(' ""
)

allowed=""
[ -f scripts/conventions_allowed.txt ] && allowed="$(sed 's/#.*//' scripts/conventions_allowed.txt | awk 'NF >= 2 { print $1 " " $2 }')"

files=()
while IFS= read -r -d '' file; do
    files+=("${file#./}")
done < <(find lumora app tools \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null | sort -z)

found=0
for ((i = 0; i < ${#rules[@]}; i += 5)); do
    rule="${rules[i]}" helper="${rules[i + 1]}" homes=" ${rules[i + 2]} " pattern="${rules[i + 3]}"
    unless="${rules[i + 4]}"
    # file:line:text, comment lines left out.
    matches="$(grep -nHP -e "$pattern" -- "${files[@]}" | grep -vP '^[^:]+:\d+:\s*//' || true)"
    if [ -n "$unless" ] && [ -n "$matches" ]; then
        matches="$(grep -vP -e "$unless" <<<"$matches" || true)"
    fi
    while IFS= read -r match; do
        [ -z "$match" ] && continue
        file="${match%%:*}"
        [[ "$homes" == *" $file "* ]] && continue
        grep -qxF "$rule $file" <<<"$allowed" && continue
        rest="${match#*:}"
        echo "conventions: $file:${rest%%:*}: $rule: call $helper"
        echo "    $(sed 's/^[[:space:]]*//' <<<"${rest#*:}")"
        found=$((found + 1))
    done <<<"$matches"
done

if [ "$found" -gt 0 ]; then
    echo "conventions: $found lines write a shared rule again (scripts/conventions_allowed.txt names exceptions)"
    exit 1
fi
echo "conventions: ${#files[@]} files, no shared rule written again"
