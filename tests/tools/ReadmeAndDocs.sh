#!/usr/bin/env bash
# ReadmeAndDocs.sh <source dir> <build dir> [text dir]: the README and the docs say what is true.
# - Every figure that README.md or docs/*.md give beside a command that prints it (listed in
#   DocFigures.sh beside this script) is what the command prints, rounded as written; the
#   commands a text shows stand in it as they run.
# - Every tree path that README.md and docs/*.md quote in backticks exists: a file or folder of the
#   source tree, or for build/..., a program of the build (or one its folder's CMakeLists.txt names).
# - No machine's own folders in docs/, README.md, src/ and tests/.
# - The README is a front page: short, with its two commands near the top.
# The texts are read from the text dir (default: the source dir), which holds README.md and docs/:
# a copy with a figure moved shows that the check fails. On success it lists every figure checked
# as FILE:LINE:COLUMN FIGURE RUN.
# $QELT_DOC_RUNS, when set, is a folder that keeps each run's output for later calls.
set -u
usage="usage: ReadmeAndDocs.sh SOURCE_DIR BUILD_DIR [TEXT_DIR]"
src=$(cd "${1:?$usage}" && pwd)
build=$(cd "${2:?$usage}" && pwd)
texts=$(cd "${3:-$src}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
faults=0
fault() {
    echo "FAILED: $*"
    faults=$((faults + 1))
}
runs_dir=${QELT_DOC_RUNS:-$tmp/runs}
mkdir -p "$runs_dir"

# 1. Figures beside the commands that print them.
declare -A run_file run_kind run_command
run_names=() figures=()
run() { run_names+=("$1") run_file[$1]=$2 run_kind[$1]=$3 run_command[$1]=$4; }
figure() { figures+=("$1"$'\t'"$2"$'\t'"$3"$'\t'"$4"); }
# shellcheck source=DocFigures.sh
source "$(dirname "${BASH_SOURCE[0]}")/DocFigures.sh"
[ "${#figures[@]}" -gt 0 ] || fault "DocFigures.sh lists no figure: the figure check checked nothing"

# The text with every run of blanks as one blank.
collapsed() { tr -s ' \t\n' '   ' <<<"${1//$'\\\n'/ }" | sed -E 's/^ //; s/ $//'; }

# Every run at once (each in its own folder); its output in $runs_dir/NAME-KEY.out, KEY the command's.
declare -A run_key
for name in "${run_names[@]}"; do
    run_key[$name]=$(printf '%s' "${run_command[$name]}" | md5sum | cut -c1-12)
    out="$runs_dir/$name-${run_key[$name]}.out"
    [ -s "$out" ] && continue
    (
        dir="$tmp/run-$name"
        mkdir "$dir" && ln -s "$build" "$dir/build" && ln -s "$src/examples" "$dir/examples"
        cd "$dir" && PATH="$build/tools:$PATH" bash -e -c "${run_command[$name]}" >"$out.part" 2>"$out.err" &&
            mv "$out.part" "$out"
    ) &
done
wait
for name in "${run_names[@]}"; do
    out="$runs_dir/$name-${run_key[$name]}.out"
    if [ ! -s "$out" ]; then
        fault "run $name failed: $(collapsed "${run_command[$name]}")"
        head -5 "$out.err" 2>/dev/null
        continue
    fi
    cp "$out" "$tmp/$name.out"
    if [ "${run_kind[$name]}" = shown ]; then
        text=$(collapsed "$(cat "$texts/${run_file[$name]}")")
        while IFS= read -r line; do
            line=$(collapsed "${line%\\}")
            [ -z "$line" ] || [[ $text == *"$line"* ]] ||
                fault "${run_file[$name]} no longer shows this line of run $name: $line"
        done <<<"${run_command[$name]}"
    fi
done

# Each figure: where its text stands (file, line, column, the figure written) and what the run printed.
for row in "${figures[@]}"; do
    IFS=$'\t' read -r name file pattern value <<<"$row"
    [ -n "${run_command[$name]+set}" ] || { fault "DocFigures.sh: no run $name"; continue; }
    [ -s "$tmp/$name.out" ] || continue # its run failed, said above
    printed=$(awk -v what="$value" '
        $1 == "iter" && $3 == "misfit" { n++; misfit[$2] = $4 }
        $1 == "done" || $1 == "stopped" {
            final = $3; sub(/[:;]$/, "", final)
            if (match($0, /layered columns [0-9.eE+-]+/)) layered = substr($0, RSTART + 16, RLENGTH - 16)
            kept = n
            if (match($0, /the section holds iteration [0-9]+/)) kept = substr($0, RSTART + 28, RLENGTH - 28)
        }
        END {
            if (what ~ /^iter:/) print misfit[substr(what, 6)]
            else if (what == "final") print final
            else if (what == "layered") print layered
            else if (what == "iterations") print n
            else if (what == "kept") print kept
        }' "$tmp/$name.out")
    found=$(awk -v pattern="$pattern" '
        function literal(s,   out, i, c) {
            out = ""
            for (i = 1; i <= length(s); i++) {
                c = substr(s, i, 1)
                if (c == " ") out = out "[ \n]+"
                else if (index("\\^$.[]|()*+?{}/", c)) out = out "\\" c
                else out = out c
            }
            return out
        }
        # The pattern as a regex: {} and {#} are numbers; before is the part up to the figure.
        function regex(p,   out, at) {
            out = ""
            while ((at = index(p, "{")) > 0 && (substr(p, at, 2) == "{}" || substr(p, at, 3) == "{#}")) {
                out = out literal(substr(p, 1, at - 1)) "[0-9][0-9.]*"
                p = substr(p, at + (substr(p, at, 2) == "{}" ? 2 : 3))
            }
            return out literal(p)
        }
        { text = NR == 1 ? $0 : text "\n" $0 }
        END {
            at = index(pattern, "{}")
            whole = regex(pattern); before = regex(substr(pattern, 1, at - 1))
            if (!match(text, whole)) exit
            start = RSTART; rest = substr(text, RSTART + RLENGTH)
            if (match(rest, whole)) { print "twice"; exit }
            match(substr(text, start), before)
            offset = start + RLENGTH
            match(substr(text, offset), /^[0-9][0-9.]*[0-9]|^[0-9]/)
            head = substr(text, 1, offset - 1)
            line = gsub(/\n/, "\n", head) + 1
            sub(/.*\n/, "", head)
            print line, length(head) + 1, substr(text, offset, RLENGTH)
        }' "$texts/$file")
    if [ -z "$found" ]; then
        fault "$file no longer says '$pattern' (run $name: $(collapsed "${run_command[$name]}")); mend the row in DocFigures.sh"
        continue
    fi
    if [ "$found" = twice ]; then
        fault "$file says '$pattern' more than once; lengthen the row in DocFigures.sh"
        continue
    fi
    read -r at column written <<<"$found"
    decimals=0 whole=${written%%.*}
    [[ $written == *.* ]] && decimals=$((${#written} - ${#whole} - 1))
    rounded=$(awk -v v="$printed" -v d="$decimals" 'BEGIN { if (v != "") printf("%." d "f", v) }')
    if [ -z "$printed" ] || [ "$rounded" != "$written" ]; then
        fault "$file:$at gives $written for '$pattern'; run $name ($(collapsed "${run_command[$name]}")) prints ${printed:-nothing} (${rounded:-no figure} as written)"
        continue
    fi
    echo "$file:$at:$column $written $name"
done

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
done < <(cd "$texts" && grep -noE '`(build|bench|docs|examples|fuzz|packaging|scripts|src|tests|tools)/[^` ]*' \
    README.md docs/*.md)
[ "$checked" -gt 0 ] || fault "no tree path found in the docs: the path check checked nothing"

# 3. One machine's folders. (Each pattern has a bracket, so that it does not match its own line here.)
folders="/wor[k]/|/hom[e]/[a-z]"
hits=$( (cd "$texts" && grep -nIE "$folders" README.md docs/*.md) ; (cd "$src" && grep -rnIE "$folders" src tests))
if [ -n "$hits" ]; then
    fault "one machine's folders:"
    echo "$hits" | head -20
fi

# 4. The README is a front page: at most 200 lines, its two commands (start the program; build
#    and run every test, which .ci/run runs too) as code lines among its first 60.
lines=$(wc -l <"$texts/README.md")
[ "$lines" -le 200 ] || fault "README.md has $lines lines; a front page has at most 200 (the manual is docs/manual.md)"
for command in "scripts/run" "scripts/setup && scripts/test"; do
    head -60 "$texts/README.md" | grep -qxF "    $command" ||
        fault "README.md does not give \`$command\` as a code line in its first 60 lines"
done
for script in scripts/setup scripts/test; do
    grep -qE "(^|[[:space:]])$script([[:space:]]|\$)" "$src/.ci/run" || fault ".ci/run does not run $script, as the README's test command does"
done

# 5. The benchmarks page is a reference: a figure names the build it was taken on (a commit), never
#    a day or an hour of its own log.
dated=$(grep -nE "\b(January|February|March|April|May|June|July|August|September|October|November|December)\b|\bat [0-9]{1,2}:[0-9]{2}\b" \
    "$texts/docs/benchmarks.md")
[ -z "$dated" ] || fault "docs/benchmarks.md dates its figures by day or hour, not by build: $(head -1 <<<"$dated")"

if [ "$faults" -gt 0 ]; then
    echo "0 passed, $faults failed"
    exit 1
fi
echo "${#figures[@]} figures agree with the commands beside them; $checked quoted paths exist"
