#!/usr/bin/env bash
# Sourced by the scripts that measure against other programs: the Node.js API documents as one file (3.5 MB,
# /usr/share/doc/nodejs/api/*.md in name order as bench/bench_input.h reads them) and as ten copies (35 MB),
# and the median of a list of values.

# lumora_node_api_inputs FOLDER: writes FOLDER/api_1x.md and FOLDER/api_10x.md; fails without the documents.
lumora_node_api_inputs() {
    local docs=/usr/share/doc/nodejs/api files=()
    # Name order in the C locale, as the benchmarks sort their paths.
    mapfile -t files < <(LC_ALL=C find "$docs" -maxdepth 1 -type f -name '*.md' | LC_ALL=C sort)
    if [ ${#files[@]} -eq 0 ]; then
        echo "no input: $docs/*.md not found" >&2
        return 1
    fi
    cat "${files[@]}" >"$1/api_1x.md"
    for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$1/api_1x.md"; done >"$1/api_10x.md"
}

# median VALUE...: the middle value (the lower one of an even count).
median() {
    printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}
