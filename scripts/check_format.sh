#!/usr/bin/env bash
# Fails when a source file (.h, .cpp) differs from what clang-format makes of it with the root .clang-format,
# and names each such file. The format is Debian's clang-format 14: other versions lay some constructs out
# differently, so another version is refused rather than trusted.
set -euo pipefail
LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$LUMORA_ROOT/scripts/setup.sh"
lumora_install_missing

format=clang-format-14
command -v "$format" >/dev/null 2>&1 || format=clang-format
version="$("$format" --version | grep -oE 'version [0-9]+' | grep -oE '[0-9]+$' || true)"
if [ "$version" != 14 ]; then
    echo "format: $format is version ${version:-unknown}; the files are formatted with clang-format 14"
    exit 1
fi

cd "$LUMORA_ROOT"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    list() { git ls-files -z -- '*.cpp' '*.h'; }
else
    list() { find lumora app tools tests bench \( -name '*.cpp' -o -name '*.h' \) -print0; }
fi
# One clang-format run for many files (its start is most of the time of a small file), nproc runs at once.
# --dry-run reports a file that would change as a warning "FILE:LINE:COL: warning: code should be
# clang-formatted" (the first of each file only) and fails only where it cannot format a file.
status=0
report="$(list | xargs -0 -P "$(nproc)" -n 64 "$format" --style=file --dry-run --ferror-limit=1 2>&1)" || status=$?
if [ "$status" -ne 0 ]; then
    echo "format: $format failed (exit $status):"
    grep -v 'code should be clang-formatted' <<<"$report" | head -n 40
    exit 1
fi
differing="$(grep -oE '^[^ :]+:[0-9]+:[0-9]+: warning: code should be clang-formatted' <<<"$report" |
    cut -d: -f1 | sort -u || true)"
count="$(list | tr -cd '\0' | wc -c)"
if [ -n "$differing" ]; then
    echo "format: these files differ from $format's format (clang-format -i FILE formats one):"
    while IFS= read -r file; do
        echo "  $file"
        "$format" --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" - | head -n 30 |
            sed 's/^/    /' || true
    done <<<"$differing"
    exit 1
fi
echo "format: $count files, all formatted"
