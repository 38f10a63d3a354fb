#!/usr/bin/env bash
# ReadmeAndDocsCheckTest.sh <check> <source dir> <build dir>: the README check passes on the
# tree's texts and fails, naming what it found, on copies of them with any one figure beside a
# command moved in its last digit (each figure it checks, one copy each), with a line of a shown
# command changed, with a script or a program the tree lacks, with one machine's folder, or with
# a README that lost its test command or grew long.
set -u
check=$1 src=$2 build=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0
# The commands run once, for every copy.
export QELT_DOC_RUNS=$tmp/runs

fresh_copy() {
    rm -rf "$tmp/texts" && mkdir "$tmp/texts" && cp "$src/README.md" "$tmp/texts/" && cp -r "$src/docs" "$tmp/texts/"
}

# expect_failure <what> <file> <text the output must hold>...: the copy in $tmp/texts, its <file> edited.
expect_failure() {
    local what=$1 file=$2 out status word missing=""
    shift 2
    if cmp -s "$src/$file" "$tmp/texts/$file"; then
        failed=$((failed + 1))
        echo "FAILED: $what: the edit changed nothing in $file"
        return
    fi
    out=$(bash "$check" "$src" "$build" "$tmp/texts" 2>&1)
    status=$?
    for word in "$@"; do
        grep -qF -- "$word" <<<"$out" || missing="$missing '$word'"
    done
    if [ "$status" -ne 0 ] && [ -z "$missing" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what: expected the check to fail naming$missing; it exited $status with:"
        echo "$out" | head -20
    fi
}

# The true texts pass and list every figure they checked.
fresh_copy
listing=$(bash "$check" "$src" "$build" "$tmp/texts" 2>&1)
status=$?
count=$(tail -1 <<<"$listing" | awk '/figures agree/ { print $1 }')
if [ "$status" -ne 0 ] || [ -z "$count" ] || [ "$count" -eq 0 ]; then
    echo "FAILED: the check fails on the tree's texts, or checks no figure:"
    echo "$listing" | head -20
    echo "$passed passed, 1 failed"
    exit 1
fi
passed=$((passed + 1))
listed=$(grep -cE '^[^ ]+:[0-9]+:[0-9]+ ' <<<"$listing")
if [ "$listed" -ne "$count" ]; then
    failed=$((failed + 1))
    echo "FAILED: the check counts $count figures and lists $listed"
fi

# Each figure moved in its last digit, where the check found it.
while read -r place figure name; do
    IFS=: read -r file line column <<<"$place"
    moved=${figure%?}$(((${figure: -1} + 1) % 10))
    fresh_copy
    awk -v n="$line" -v c="$column" -v len="${#figure}" -v moved="$moved" \
        'NR == n { $0 = substr($0, 1, c - 1) moved substr($0, c + len) } { print }' \
        "$src/$file" >"$tmp/texts/$file"
    expect_failure "$file:$line's $figure moved to $moved" "$file" "$file:$line gives $moved for" "run $name ("
done < <(grep -E '^[^ ]+:[0-9]+:[0-9]+ ' <<<"$listing")

fresh_copy
sed -i -E 's/(qelt-invert circle39.t2d --engine born --iterations) 15/\1 16/' "$tmp/texts/docs/manual.md"
expect_failure "a shown command changed" docs/manual.md "no longer shows this line of run circle39-born"
fresh_copy
sed -i -E '0,/`scripts\/run`/s//`scripts\/no-such-script.sh`/' "$tmp/texts/README.md"
expect_failure "a script the tree lacks" README.md "scripts/no-such-script.sh"
fresh_copy
sed -i -E '0,/`build\/tools\/qelt-invert`/s//`build\/bench\/no_such_bench`/' "$tmp/texts/docs/manual.md"
expect_failure "a program the build lacks" docs/manual.md "build/bench/no_such_bench"
fresh_copy
folder="/$(printf home)/someone/tree"
sed -i "1s|\$| ($folder)|" "$tmp/texts/docs/benchmarks.md"
expect_failure "one machine's folder" docs/benchmarks.md "one machine's folders"

fresh_copy
sed -i "1s|\$| (measured on 15 December at 08:10)|" "$tmp/texts/docs/benchmarks.md"
expect_failure "a benchmark figure dated as a log" docs/benchmarks.md "dates its figures by day or hour"

fresh_copy
sed -i 's/^    scripts\/setup && scripts\/test$/    scripts\/test/' "$tmp/texts/README.md"
expect_failure "the test command gone from the README" README.md "scripts/setup && scripts/test"
fresh_copy
{ head -12 "$src/README.md"; for i in $(seq 200); do echo "Line $i of a manual."; done; tail -n +13 "$src/README.md"; } \
    >"$tmp/texts/README.md"
expect_failure "a README that is a manual again" README.md "a front page has at most 200"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
