#!/usr/bin/env bash
# RequirePassedTests.sh <minimum> <gtest program> <argument>...: runs the program and fails when it
# fails or when fewer than <minimum> of its tests passed: a filter that matches nothing, or only
# tests that skip, exits 0 having shown nothing.
set -u
minimum=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
    exit "$status"
fi
passed=$(sed -n 's/^\[  PASSED  \] \([0-9][0-9]*\) tests\{0,1\}\.$/\1/p' "$out" | tail -n 1)
if [ -z "$passed" ] || [ "$passed" -lt "$minimum" ]; then
    echo "${passed:-no} tests passed, at least $minimum expected: the filter matches too little"
    exit 1
fi
