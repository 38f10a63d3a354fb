#!/usr/bin/env bash
# NoX87TranscendentalsCheckTest.sh <check> <probe> <program> <atanh> <log1p> <static log1p> <hypot>:
# the check of x87 transcendentals fails when it cannot look: with nm missing, with an nm that
# prints nothing, and with an nm that fails; it names a probe program that imports logl while it
# passes <program>. After --double it allows only the C library's functions with the same bits on
# every processor: it names exp in the probe, atanh and log1p in programs that import them, and
# __log1p_fma in a statically linked program that calls log1p; it passes a program that imports
# hypot (one variant), and fails on it where its scan of the library finds more (log1p and atanh
# claimed to be single-variant).
set -u
check=$1 probe=$2 program=$3 atanh=$4 log1p=$5 static_log1p=$6 hypot=$7
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0

# expect <status: pass|fail> <word the output must hold, or ""> <what> <PATH> <argument>...
expect() {
    local want=$1 word=$2 what=$3 path=$4 out status
    shift 4
    out=$(PATH="$path" "$BASH" "$check" "$@" 2>&1)
    status=$?
    if { [ "$want" = pass ] && [ "$status" -eq 0 ]; } ||
        { [ "$want" = fail ] && [ "$status" -ne 0 ] && { [ -z "$word" ] || grep -q -- "$word" <<<"$out"; }; }; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what: expected the check to $want${word:+ naming '$word'}; it exited $status with:"
        echo "$out" | head -20
    fi
}

# A PATH with every tool the check runs, nm left out.
mkdir "$tmp/no-nm" "$tmp/silent-nm" "$tmp/failing-nm"
for tool in objdump awk sort uniq grep sed wc tr; do
    location=$(command -v "$tool") || { echo "FAILED: $tool is missing"; exit 1; }
    for dir in no-nm silent-nm failing-nm; do ln -s "$location" "$tmp/$dir/$tool"; done
done
printf '#!/bin/sh\nexit 0\n' >"$tmp/silent-nm/nm"
printf '#!/bin/sh\necho "nm: cannot read" >&2\nexit 1\n' >"$tmp/failing-nm/nm"
chmod +x "$tmp/silent-nm/nm" "$tmp/failing-nm/nm"

expect pass "" "the program with the real tools" "$PATH" "$program"
expect pass "" "the program with the real tools, --double" "$PATH" --double "$program"
expect fail logl "the probe that imports logl, with the real tools" "$PATH" "$probe"
expect fail "every processor: exp" "the probe that imports exp, --double" "$PATH" --double "$probe"
expect fail "every processor: atanh" "a program that imports atanh, --double" "$PATH" --double "$atanh"
expect fail "every processor: log1p" "a program that imports log1p, --double" "$PATH" --double "$log1p"
expect fail "__log1p_fma" "a static program that holds __log1p_fma, --double" "$PATH" --double "$static_log1p"
expect pass "" "a program that imports hypot, --double" "$PATH" --double "$hypot"
QELT_CLAIMED_SINGLE=log1p expect fail "log1p@GLIBC_2.2.5 a slot filled by the processor" \
    "log1p claimed to be one variant, --double" "$PATH" --double "$log1p"
QELT_CLAIMED_SINGLE=atanh expect fail "not one variant" "atanh claimed to be one variant, --double" \
    "$PATH" --double "$atanh"
for target in "$program" "$probe"; do
    expect fail "nm is missing" "$target without nm" "$tmp/no-nm" "$target"
    expect fail "no symbol" "$target with an nm that prints nothing" "$tmp/silent-nm" "$target"
    expect fail "cannot read" "$target with an nm that fails" "$tmp/failing-nm" "$target"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
