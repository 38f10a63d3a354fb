#!/usr/bin/env bash
# RequirePassedTestsCheck.sh <gtest program>: the stored figures' entries must fail when their
# filter runs nothing or only skipped tests, and pass when it runs the tests they name.
set -u
here=$(dirname "$0")
program=$1
failures=0

expect() { # expect <pass|fail> <what> <minimum> <filter>
    local want=$1 what=$2 minimum=$3 filter=$4
    bash "$here/RequirePassedTests.sh" "$minimum" "$program" --gtest_brief=1 \
        "--gtest_filter=$filter" > /dev/null 2>&1
    local status=$?
    if { [ "$want" = pass ] && [ "$status" -ne 0 ]; } || { [ "$want" = fail ] && [ "$status" -eq 0 ]; }; then
        echo "FAILED: $what (filter $filter, at least $minimum): exit status $status, expected to $want"
        failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
}

# gtest itself exits 0 on a filter that matches nothing: the wrapper may not.
"$program" --gtest_brief=1 --gtest_filter='StoredResultz*' > /dev/null 2>&1 \
    || echo "note: this gtest already fails on an empty filter"
expect fail "a filter that matches nothing" 1 'StoredResultz*'
expect fail "a filter whose only test skips here" 1 'StoredResultsWithoutFmaAndAvx2.*'
expect fail "fewer tests than the entry names" 2 'StoredResults.ForwardValuesOfALayeredModel'
expect pass "the tests the entry names" 1 'StoredResults.ForwardValuesOfALayeredModel'
exit "$failures"
