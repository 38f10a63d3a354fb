#!/usr/bin/env bash
# ReadmeAndDocsCheckTest.sh <check> <source dir> <build dir>: the README check fails on a copy of
# the README whose sample misfit moved in its last digit, that quotes a script the tree lacks, that
# names one machine's folder, or that lost its sample; each failure names what it found.
set -u
check=$1 src=$2 build=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0

# expect_failure <what> <word the output must hold> <sed script that makes the copy>
expect_failure() {
    local what=$1 word=$2 edit=$3 out status
    sed -E "$edit" "$src/README.md" >"$tmp/README.md"
    if cmp -s "$src/README.md" "$tmp/README.md"; then
        failed=$((failed + 1))
        echo "FAILED: $what: the edit changed nothing in README.md"
        return
    fi
    out=$(bash "$check" "$src" "$build" "$tmp/README.md" 2>&1)
    status=$?
    if [ "$status" -ne 0 ] && grep -qF -- "$word" <<<"$out"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what: expected the check to fail naming '$word'; it exited $status with:"
        echo "$out" | head -20
    fi
}

# The first sample misfit, its last digit moved by one.
first=$(grep -m1 -oE '^    iter 1 misfit [0-9.]+' "$src/README.md" | awk '{ print $4 }')
if [ -z "$first" ]; then
    echo "FAILED: the README shows no first iteration's misfit"
    echo "0 passed, 1 failed"
    exit 1
fi
last=${first: -1}
moved=${first%?}$(((last + 1) % 10))
expect_failure "a moved misfit" "misfit as $moved" "s/^(    iter 1 misfit )$first/\\1$moved/"
expect_failure "a script the tree lacks" "scripts/no-such-script.sh" \
    '0,/`scripts\/setup/s//`scripts\/no-such-script.sh/'
expect_failure "a program the build lacks" "build/bench/no_such_bench" \
    '0,/`build\/tools\/qelt-invert/s//`build\/bench\/no_such_bench/'
folder="/$(printf home)/someone/tree"
expect_failure "one machine's folder" "one machine's folders" "1s|\$| ($folder)|"
expect_failure "no sample" "no qelt-invert sample" 's/^    build\/tools\/qelt-invert /    qelt-invert /'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
