#!/usr/bin/env bash
# NoX87TranscendentalsCheckTest.sh <check> <probe> <program> <atanh> <log1p> <static log1p> <hypot>
#     <window> <its display imports, f,g,...> <the engines' libraries it links>...:
# the check of x87 transcendentals fails when it cannot look: with nm missing, with an nm that
# prints nothing, and with an nm that fails; it names a probe program that imports logl while it
# passes <program>. After --double it allows only the C library's functions with the same bits on
# every processor: it names exp in the probe, atanh and log1p in programs that import them, and
# __log1p_fma in a statically linked program that calls log1p; it passes a program that imports
# hypot (one variant), and fails on it where its scan of the library finds more (log1p and atanh
# claimed to be single-variant). The window passes with its display imports named and fails
# without them or with one left out, the allowance serves the one program after it and no 80-bit
# function, and the engines' libraries that the window links pass without it.
set -u
check=$1 probe=$2 program=$3 atanh=$4 log1p=$5 static_log1p=$6 hypot=$7 window=$8 display=$9
shift 9
engines=("$@")
if [ "${#engines[@]}" -eq 0 ]; then
    echo "FAILED: no engine library named"
    exit 1
fi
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

# The window: held to the list with its display imports, and to nothing less.
expect pass "for display alone: " "the window with its display imports" "$PATH" --double \
    --display-imports "$display" "$window"
first=${display%%,*}
expect fail "every processor: $first" "the window with its display imports but $first" "$PATH" --double \
    --display-imports "${display#*,}" "$window"
expect fail "every processor: " "the window held to the list alone" "$PATH" --double "$window"
expect fail "every processor: exp" "the allowance given to the window, then the probe" "$PATH" --double \
    --display-imports "$display,exp" "$window" "$probe"
expect fail logl "an allowance of logl for the probe" "$PATH" --display-imports logl,exp "$probe"
expect fail "names no program" "an allowance with no program after it" "$PATH" --double "$program" \
    --display-imports "$display"
# The engines the window links, held to the list with no display allowance.
expect pass "" "the engines' libraries that the window links, --double" "$PATH" --double "${engines[@]}"
for target in "$program" "$probe"; do
    expect fail "nm is missing" "$target without nm" "$tmp/no-nm" "$target"
    expect fail "no symbol" "$target with an nm that prints nothing" "$tmp/silent-nm" "$target"
    expect fail "cannot read" "$target with an nm that fails" "$tmp/failing-nm" "$target"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
