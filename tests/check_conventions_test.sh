#!/usr/bin/env bash
# scripts/check_conventions.sh on a tree of its own: each rule written by hand is reported with its line, and
# what only looks like it (another character class, two different expressions, a comment, the helper's own
# home, a file the allow list names) is not.
set -euo pipefail
script="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/lumora/core/base" "$tree/lumora/a" "$tree/app" "$tree/scripts"
cat >"$tree/lumora/a/planted.cpp" <<'CPP'
QString a = QStringLiteral("%1").arg(x);
bool b = c == u' ' || c == u'\t';
bool d = text.at(i - 2) != u'\t' && text.at(i - 2) != u' ';
int z = std::clamp(ini.ReadInteger("Zoom", 100), 25, 500);
rgb = (rgb << 8) | digit * 17;
int HexDigitValue(QChar c) {
CPP
cat >"$tree/lumora/a/clean.cpp" <<'CPP'
// QStringLiteral("%1").arg(x) in a comment
bool e = c == u' ' || c == u'\t' || c == u'\n';
bool f = a == u' ' || b == u'\t';
int w = width * 170 + 25;
CPP
printf '%s\n' "inline bool IsSpaceOrTab(QChar c) { return c == u' ' || c == u'\t'; }" \
    >"$tree/lumora/core/base/char_classes.h"
echo 'QString g = QStringLiteral("%1").arg(y);' >"$tree/app/allowed.cpp"
echo 'qstring-arg app/allowed.cpp  # kept' >"$tree/scripts/conventions_allowed.txt"

status=0
output="$("$script" "$tree")" || status=$?
found="$(grep -oE '^conventions: [^ ]+: [a-z-]+' <<<"$output" | sort || true)"
expected="$(sort <<'LIST'
conventions: lumora/a/planted.cpp:1: qstring-arg
conventions: lumora/a/planted.cpp:2: space-or-tab
conventions: lumora/a/planted.cpp:3: space-or-tab
conventions: lumora/a/planted.cpp:4: zoom-range
conventions: lumora/a/planted.cpp:5: hex-colour
conventions: lumora/a/planted.cpp:6: hex-colour
LIST
)"
if [ "$status" -ne 1 ] || [ "$found" != "$expected" ]; then
    echo "check_conventions.sh exited $status; its report:"
    echo "$output"
    echo "expected exit 1 and the findings:"
    echo "$expected"
    exit 1
fi
echo "check_conventions.sh reports each planted line and nothing else"
