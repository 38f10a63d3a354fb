#!/usr/bin/env bash
# ReadmeAndDocs.sh <source dir> <build dir> [README]: the README and the docs say what is true.
# - The README's `qelt-invert` sample runs as the README gives it (from a folder where build/ is
#   the build and examples/ the tree's), and prints the misfit of every iteration the README shows.
# - Every tree path that README.md and docs/*.md quote in backticks exists: a file or folder of the
#   source tree, or for build/..., a program of the build (or one its folder's CMakeLists.txt names).
# - No machine's own folders and no words about how the text was written, in docs/, README.md,
#   src/ and tests/.
# README defaults to the tree's; another one (a copy with a figure moved) shows the check fails.
set -u
src=$(cd "${1:?usage: ReadmeAndDocs.sh SOURCE_DIR BUILD_DIR [README]}" && pwd)
build=$(cd "${2:?usage: ReadmeAndDocs.sh SOURCE_DIR BUILD_DIR [README]}" && pwd)
readme=${3:-$src/README.md}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
faults=0
fault() {
    echo "FAILED: $*"
    faults=$((faults + 1))
}

# 1. The qelt-invert sample: the indented command (with its continuation lines) and the
#    "iter N misfit M" lines that follow it.
awk -v out="$tmp" '
    !cmd && /^    build\/tools\/qelt-invert / { cmd = 1 }
    cmd == 1 {
        line = substr($0, 5)
        continued = sub(/\\$/, "", line)
        printf "%s ", line > (out "/command")
        if (!continued) cmd = 2
        next
    }
    cmd == 2 && /^    iter [0-9]+ misfit / { print NR, $2, $4 > (out "/figures"); next }
    cmd == 2 && /^    \.\.\.$/ { next }
    cmd == 2 { exit }
' "$readme"
if [ ! -s "$tmp/command" ] || [ ! -s "$tmp/figures" ]; then
    fault "no qelt-invert sample with its misfits found in $readme"
else
    mkdir "$tmp/run"
    ln -s "$build" "$tmp/run/build"
    ln -s "$src/examples" "$tmp/run/examples"
    if ! (cd "$tmp/run" && bash -c "$(cat "$tmp/command")") >"$tmp/printed" 2>"$tmp/errors"; then
        fault "the README's qelt-invert sample failed: $(cat "$tmp/command")"
        head -5 "$tmp/errors"
    fi
    while read -r at iteration misfit; do
        printed=$(awk -v i="$iteration" '$1 == "iter" && $2 == i && $3 == "misfit" { print $4 }' "$tmp/printed")
        if [ "$printed" != "$misfit" ]; then
            fault "README.md:$at shows iteration $iteration's misfit as $misfit; the command prints ${printed:-nothing}"
        fi
    done <"$tmp/figures"
fi

# 2. Tree paths quoted in backticks. A placeholder (<reader>) is not a path; a pattern needs one match.
checked=0
while IFS=: read -r file at path; do
    path=${path#\`}
    case "$path" in *'<'* | *'>'*) continue ;; esac
    checked=$((checked + 1))
    if [[ $path == build/* ]]; then
        rel=${path#build/}
        rel=${rel%/}
        [ -e "$build/$rel" ] && continue
        # Not built here (a build of some targets only): defined by its folder's sources.
        dir=$(dirname "$rel") name=$(basename "$rel")
        [ -f "$src/$dir/$name.cpp" ] && continue
        [[ $name =~ ^test_([a-z0-9]+)(_view)?$ ]] &&
            tr '\n' ' ' <"$src/$dir/CMakeLists.txt" 2>/dev/null |
            grep -qE "qelt_test_suite\( *${BASH_REMATCH[1]}\b" && continue
        [ -f "$src/$dir/CMakeLists.txt" ] && grep -qw -- "$name" "$src/$dir/CMakeLists.txt" && continue
        fault "$file:$at quotes $path, which the build neither holds nor defines"
        continue
    fi
    found=0
    for match in "$src"/$path; do
        [ -e "$match" ] && found=1 && break
    done
    [ "$found" = 1 ] || fault "$file:$at quotes $path, which is not in the tree"
done < <(grep -noE '`(build|bench|docs|examples|fuzz|packaging|scripts|src|tests|tools)/[^` ]*' \
    "$readme" "$src"/docs/*.md | sed "s|^$src/||")
[ "$checked" -gt 0 ] || fault "no tree path found in the docs: the path check checked nothing"

# 3. One machine's folders, and words about how the text was written.
# (Each pattern has a bracket, so that it does not match its own line here.)
words="/wor[k]/|/hom[e]/[a-z]|\\bthe [i]ssue\\b|\\b[i]ssue's|\\b[i]ssue [0-9]+|other [s]essions|this [s]ession|[s]ession's fair share|the las[t] stop|helpe[r]'s|helper[s]'"
hits=$(cd "$src" && grep -rnIiE "$words" docs README.md src tests)
if [ -n "$hits" ]; then
    fault "one machine's folders or words about how the text was written:"
    echo "$hits" | head -20
fi
if [ "$readme" != "$src/README.md" ] && grep -qiE "$words" "$readme"; then
    fault "$readme names one machine's folders or how it was written"
fi

if [ "$faults" -gt 0 ]; then
    echo "0 passed, $faults failed"
    exit 1
fi
echo "README's qelt-invert sample: $(wc -l <"$tmp/figures") misfits agree; $checked quoted paths exist"
