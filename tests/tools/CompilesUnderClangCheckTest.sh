#!/usr/bin/env bash
# CompilesUnderClangCheckTest.sh <check>: the clang check on a build of three small sources. It
# passes them as they are and when the folders name only good ones; it fails naming the source
# that uses GCC's __builtin_shuffle, which clang does not know; it fails with clang++ missing, with
# no compile commands and with folders that hold none.
set -u
check=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0

mkdir -p "$tmp/src/good" "$tmp/src/gcc" "$tmp/build"
cat >"$tmp/src/good/Permute.cpp" <<'EOF'
using Quad = double __attribute__((vector_size(32)));
Quad swapPairs(Quad v) { return __builtin_shufflevector(v, v, 1, 0, 3, 2); }
EOF
cat >"$tmp/src/good/Defined.cpp" <<'EOF'
static_assert(sizeof(QUOTED) == 4, "the definition arrives as a string");
EOF
cat >"$tmp/src/gcc/Shuffle.cpp" <<'EOF'
using Quad = double __attribute__((vector_size(32)));
using Lanes = long long __attribute__((vector_size(32)));
Quad swapPairs(Quad v) { return __builtin_shuffle(v, Lanes{1, 0, 3, 2}); }
EOF
# As CMake writes them: the compiler, a quoted definition, the object, the source.
entry() {
    printf '{\n  "directory": "%s",\n  "command": "/usr/bin/c++ -DQUOTED=\\\\\\"abc\\\\\\" -std=c++20 -o %s -c %s",\n  "file": "%s"\n},\n' \
        "$tmp/build" "$1" "$tmp/$2" "$tmp/$2"
}
{
    echo '['
    entry src/good/CMakeFiles/good.dir/Permute.cpp.o src/good/Permute.cpp
    entry src/good/CMakeFiles/good.dir/Defined.cpp.o src/good/Defined.cpp
    entry src/gcc/CMakeFiles/gcc.dir/Shuffle.cpp.o src/gcc/Shuffle.cpp | sed '$ s/,$//'
    echo ']'
} >"$tmp/build/compile_commands.json"

# expect <status: pass|fail> <word the output must hold, or ""> <what> <argument>...
expect() {
    local want=$1 word=$2 what=$3 out status
    shift 3
    out=$("$BASH" "$check" "$@" 2>&1)
    status=$?
    if { [ "$want" = pass ] && [ $status -eq 0 ]; } || { [ "$want" = fail ] && [ $status -ne 0 ]; }; then
        if [ -z "$word" ] || grep -qF -- "$word" <<<"$out"; then
            passed=$((passed + 1))
            return
        fi
    fi
    echo "FAILED: $what (status $status, wanted $want${word:+ naming $word}):"
    echo "$out"
    failed=$((failed + 1))
}

expect pass "all 2 sources" "the good sources" "$tmp/build" 2 src/good
expect fail "Shuffle.cpp" "every source, one GCC-only" "$tmp/build" 2
expect fail "Shuffle.cpp" "the GCC-only folder" "$tmp/build" 1 src/gcc src/good
expect fail "holds no compile command" "a folder without sources" "$tmp/build" 1 tests
expect fail "no $tmp/nothing/compile_commands.json" "a build without compile commands" "$tmp/nothing" 1
QELT_CLANGXX=clang++-missing expect fail "clang++-missing is missing" "clang++ missing" "$tmp/build" 1 src/good

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
