#!/usr/bin/env bash
# ReadmeAndDocsCheckTest.sh <check> <source dir> <build dir>: the README check passes on the
# tree's texts and fails, naming what it found, on copies of them with any one figure given for a
# command moved in its last digit (each figure it checks, one copy each), with a command that
# fails, with a block that shows a line its command does not print or stops short of its output,
# with a mark it cannot follow (a figure's that names no run, stands before no figure or begins
# a line; a run's name before text, a run that changes an option its base lacks), with a comment
# it does not read, with no command block at all, with a script or a program the tree lacks, with
# one machine's folder, or with a README that lost its test command or grew long.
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

# The command blocks and the figure marks, each wrong in one way.
fresh_copy
sed -i -E 's/(qelt-invert circle39.t2d --engine) born (--iterations 15)/\1 borm \2/' "$tmp/texts/docs/manual.md"
expect_failure "a shown command that fails" docs/manual.md "run circle39-born (docs/manual.md:" ") failed:"
fresh_copy
sed -i -E 's/^(    iter 1 misfit [0-9.]+ seconds [0-9.]+)$/\1 (0.63 by layered columns)/' "$tmp/texts/docs/manual.md"
expect_failure "a shown line with a number the command does not print" docs/manual.md \
    "shows a line that run sample" "(0.63 by layered columns)"
fresh_copy
sed -i '/^    \.\.\.$/d' "$tmp/texts/docs/manual.md"
expect_failure "a block that shows part of what it prints without \"...\"" docs/manual.md \
    "ends what run sample shows it print without"
fresh_copy
sed -i '0,/<!-- figure sample final -->/s//<!-- figure sampel final -->/' "$tmp/texts/docs/manual.md"
expect_failure "a figure mark that names no run" docs/manual.md "as a figure of run sampel, which no text names"
fresh_copy
sed -i '0,/<!-- figure sample final -->0.069/s//<!-- figure sample final --> some 0.069/' "$tmp/texts/docs/manual.md"
expect_failure "a figure mark before no figure" docs/manual.md "stands before no figure"
fresh_copy
sed -i '0,/<!-- figure sample final -->/s//<!-- figure sample last -->/' "$tmp/texts/docs/manual.md"
expect_failure "a comment the check does not read" docs/manual.md "a comment the check does not read: <!-- figure sample last -->"
fresh_copy
sed -i 's/^  (misfit <!-- figure sample final -->/  <!-- figure sample final -->/' "$tmp/texts/docs/manual.md"
expect_failure "a figure mark that begins a line" docs/manual.md "begins with a comment"
fresh_copy
sed -i 's/^<!-- run sample -->$/&\n\nThe sample:/' "$tmp/texts/docs/manual.md"
expect_failure "a run's name with text before its block" docs/manual.md "the run sample names no command block"
fresh_copy
sed -i 's/circle39-born, iterations 5 -->/circle39-born, iteration 5 -->/' "$tmp/texts/docs/manual.md"
expect_failure "a run that changes an option its base lacks" docs/manual.md \
    "the run circle39-born-5 changes --iteration, which its base circle39-born does not give"
fresh_copy
sed -i 's/qelt-\(synth\|invert\)/qelt-\1.sh/g' "$tmp/texts/README.md" "$tmp/texts/docs/"*.md
expect_failure "texts without a command block" README.md "found no command block"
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
