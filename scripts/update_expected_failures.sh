#!/usr/bin/env bash
# Rewrites tests/core/data/commonmark_expected_failures.txt and gfm_expected_failures.txt from the current
# CommonMark and GFM results: examples that now pass leave the list, examples that still fail keep their
# reason, new failures get
# "<reason>: <section>".
#
# usage: scripts/update_expected_failures.sh [--build DIR] [--reason TEXT] [--fresh]
#   --build DIR    build folder (default: build)
#   --reason TEXT  placeholder reason of new entries (default: "not investigated")
#   --fresh        give every entry the placeholder, dropping the reasons written so far
set -euo pipefail
LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

build="$LUMORA_ROOT/build"
reason="not investigated"
fresh=""
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build="$2"; shift 2 ;;
    --reason) reason="$2"; shift 2 ;;
    --fresh) fresh=1; shift ;;
    *) sed -n '2,10s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2; exit 2 ;;
    esac
done

cmake --build "$build" --target lumora_core_tests
LUMORA_WRITE_EXPECTED_FAILURES="$LUMORA_ROOT/tests/core/data/commonmark_expected_failures.txt" \
LUMORA_WRITE_GFM_EXPECTED_FAILURES="$LUMORA_ROOT/tests/core/data/gfm_expected_failures.txt" \
LUMORA_EXPECTED_FAILURE_REASON="$reason" \
LUMORA_EXPECTED_FAILURE_FRESH="$fresh" \
    "$build/tests/lumora_core_tests" --gtest_filter='CommonMarkConformance.*:GfmConformance.*'
