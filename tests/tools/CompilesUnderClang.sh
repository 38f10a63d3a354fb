#!/usr/bin/env bash
# CompilesUnderClang.sh <build folder> <jobs> [folder...]: the sources of the build's
# compile_commands.json read by clang++ with -fsyntax-only and the build's own flags, so that the
# clang builds (the fuzz build, the sanitizer build under clang) keep compiling while the ordinary
# build uses GCC. The folders (of the build, as src, fuzz, tests) choose the targets whose sources
# are read; none: every one. Fails when clang++ is missing, when the build has no compile commands
# or none in those folders, or on any clang error, naming the file.
set -u
usage="usage: CompilesUnderClang.sh <build folder> <jobs> [folder...]"
build=${1:?$usage}
jobs=${2:?$usage}
shift 2
pattern=' -o '
if [ $# -gt 0 ]; then
    alternatives=$1
    for f in "${@:2}"; do alternatives="$alternatives\\|$f"; done
    pattern=" -o \\($alternatives\\)/"
fi
clang=${QELT_CLANGXX:-clang++}
if ! command -v "$clang" >/dev/null; then
    echo "$clang is missing: scripts/setup installs clang" >&2
    exit 1
fi
commands="$build/compile_commands.json"
if [ ! -s "$commands" ]; then
    echo "no $commands: configure the build first" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One compile command a line as CMake writes them ("command": "<compiler> ... -o <object> -c
# <file>"), unescaped from JSON, the compiler replaced by clang++ and the object dropped. clang
# warns of, and ignores, GCC's own warning and optimisation options; the warnings are not the
# point here, only errors are.
sed -n 's/^ *"command": "\(.*\)",\{0,1\}$/\1/p' "$commands" |
    sed -e 's/\\"/"/g' -e 's/\\\\/\\/g' |
    grep -e "$pattern" |
    sed -e 's/^[^ ]* //' -e 's/ -o [^ ]* / /' >"$work/commands"
count=$(wc -l <"$work/commands")
if [ "$count" -eq 0 ]; then
    echo "$commands holds no compile command${1:+ in $*}" >&2
    exit 1
fi
cd "$build" || exit 1
export clang work
# Each command's output goes to a file of its own; a failure leaves its number behind.
nl -ba -w1 -s' ' "$work/commands" |
    xargs -P "$jobs" -d '\n' -n 1 bash -c '
        n=${0%% *}; cmd=${0#* }
        if ! eval "\"$clang\" -fsyntax-only -w $cmd" >"$work/out.$n" 2>&1; then
            echo "$n" >>"$work/failed"
        fi'
if [ -s "$work/failed" ]; then
    for n in $(sort -n "$work/failed"); do
        echo "clang++ fails on: $(sed -n "${n}p" "$work/commands" | sed 's/.* -c //')"
        head -n 40 "$work/out.$n"
    done
    echo "$(wc -l <"$work/failed") of $count sources do not compile under clang"
    exit 1
fi
echo "all $count sources compile under clang ($("$clang" --version | head -n 1))"
