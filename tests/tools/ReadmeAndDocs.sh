#!/usr/bin/env bash
# ReadmeAndDocs.sh <source dir> <build dir> [text dir]: the README and the docs say what is true.
# - Every command block of README.md and docs/*.md (docs/benchmarks.md aside: its figures are
#   timings) runs, and every figure the texts give for it is what it prints, rounded as written:
#   the lines a block shows its commands print, and the figures marked in the text with the run
#   and the value they give. DocCommands.awk beside this script finds them; docs/testing.md states
#   the convention.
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

# 1. The command blocks and the figures given for them.
# The text with every run of blanks as one blank.
collapsed() { tr -s ' \t\n' '   ' <<<"${1//$'\\\n'/ }" | sed -E 's/^ //; s/ $//'; }

docs=()
for file in "$texts/README.md" "$texts"/docs/*.md; do
    [ "$file" = "$texts/docs/benchmarks.md" ] || docs+=("${file#"$texts/"}")
done
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir "$tmp/doc" && touch "$tmp/doc/"{blocks,variants,figures,faults}
(cd "$texts" && awk -v dir="$tmp/doc" -f "$here/DocCommands.awk" "${docs[@]}") ||
    fault "DocCommands.awk could not read the texts"
while IFS= read -r line; do fault "$line"; done <"$tmp/doc/faults"

# The runs: each command block (named by its mark, else by its place), and each run a text defines
# as a named block with other options.
declare -A run_command run_place run_shown
run_names=()
add_run() { # NAME PLACE COMMAND
    if [ -n "${run_command[$1]+set}" ]; then
        fault "$2: the run $1 is named twice (also at ${run_place[$1]})"
        return 1
    fi
    run_names+=("$1") run_place[$1]=$2 run_command[$1]=$3
}
blocks=0
while IFS=$'\t' read -r index file line name; do
    blocks=$((blocks + 1))
    add_run "${name:-$file:$line}" "$file:$line" "$(cat "$tmp/doc/block-$index.sh")" || continue
    [ -s "$tmp/doc/block-$index.shown" ] && run_shown[${name:-$file:$line}]=$tmp/doc/block-$index.shown
done <"$tmp/doc/blocks"
[ "$blocks" -gt 0 ] || fault "found no command block in README.md or docs/: the figure check checked nothing"
# A defined run's base may be defined itself: resolve until nothing more can be.
declare -A variant_base variant_edits variant_place
variants=()
while IFS=$'\t' read -r name base edits file line; do
    variants+=("$name") variant_base[$name]=$base variant_edits[$name]=$edits variant_place[$name]="$file:$line"
done <"$tmp/doc/variants"
pending=("${variants[@]}")
while [ "${#pending[@]}" -gt 0 ]; do
    left=()
    for name in "${pending[@]}"; do
        base=${variant_base[$name]}
        if [ -z "${run_command[$base]+set}" ]; then
            left+=("$name")
            continue
        fi
        command=${run_command[$base]}
        IFS=, read -r -a edits <<<"${variant_edits[$name]}"
        for edit in "${edits[@]}"; do
            option=${edit%% *} value=${edit#* }
            # --OPTION VALUE, where it stands in the base's commands.
            command=$(awk -v option="--$option" -v value="$value" '
                { text = NR == 1 ? $0 : text "\n" $0 }
                END {
                    text = " " text; out = ""; n = 0
                    while (match(text, "[ \t\n]" option "[ \t]+[^ \t\n\\\\]+")) {
                        out = out substr(text, 1, RSTART) option " " value
                        text = substr(text, RSTART + RLENGTH); n++
                    }
                    printf "%s", substr(out text, 2)
                    exit n == 0
                }' <<<"$command") || {
                fault "${variant_place[$name]}: the run $name changes --$option, which its base $base does not give"
                continue 2
            }
        done
        add_run "$name" "${variant_place[$name]}" "$command"
    done
    if [ "${#left[@]}" -eq "${#pending[@]}" ]; then
        for name in "${left[@]}"; do
            fault "${variant_place[$name]}: the run $name is based on ${variant_base[$name]}, which no text names"
        done
        break
    fi
    pending=("${left[@]}")
done

# Every run at once (each in its own folder); its output in $runs_dir/KEY.out, KEY the command's.
declare -A run_out
for name in "${run_names[@]}"; do
    out="$runs_dir/$(printf '%s' "${run_command[$name]}" | md5sum | cut -c1-16).out"
    run_out[$name]=$out
    [ -e "$out" ] && continue
    (
        dir=$(mktemp -d "$tmp/run.XXXXXX")
        ln -s "$build" "$dir/build" && ln -s "$src/examples" "$dir/examples"
        cd "$dir" && PATH="$build/tools:$PATH" bash -e -c "${run_command[$name]}" >"$out.part" 2>"$out.err" &&
            mv "$out.part" "$out"
    ) &
done
wait
ran=0
for name in "${run_names[@]}"; do
    out=${run_out[$name]}
    if [ ! -e "$out" ]; then
        fault "run $name (${run_place[$name]}) failed: $(collapsed "${run_command[$name]}")"
        head -5 "$out.err" 2>/dev/null
        continue
    fi
    ran=$((ran + 1))
done

# A figure of a text against what its run printed, rounded to the decimals the text gives (in its
# form: fixed, or with an exponent); listed when they agree.
figures_found=0 figures_checked=0
check_figure() { # FILE LINE COLUMN WRITTEN PRINTED RUN WHAT
    local file=$1 at=$2 column=$3 written=$4 printed=$5 name=$6 what=$7 rounded
    figures_found=$((figures_found + 1))
    rounded=$(awk -v v="$printed" -v w="$written" 'BEGIN {
        if (v !~ /^-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?$/) exit
        m = w; sub(/[eE].*/, "", m); d = index(m, ".") ? length(m) - index(m, ".") : 0
        if (w ~ /[eE]/) { r = sprintf("%." d "e", v); if (r + 0 == w + 0) r = w }
        else r = sprintf("%." d "f", v)
        print r }')
    if [ "$rounded" != "$written" ]; then
        fault "$file:$at gives $written for $what; run $name ($(collapsed "${run_command[$name]}")) prints ${printed:-nothing} (${rounded:-no figure} as written)"
        return
    fi
    echo "$file:$at:$column $written $name"
    figures_checked=$((figures_checked + 1))
}

# The lines a block shows its commands print: in order, "..." for lines left out (at its end: the
# lines after); the same words, each number the printed one rounded as written, but the wall time
# after "seconds".
for name in "${run_names[@]}"; do
    [ -n "${run_shown[$name]+set}" ] && [ -e "${run_out[$name]}" ] || continue
    file=${run_place[$name]%:*}
    while IFS=$'\t' read -r kind a b c d e; do
        case $kind in
        figure) check_figure "$file" "$a" "$b" "$c" "$d" "$name" "the line it shows, '$e'" ;;
        fault) fault "$file:$a shows a line that run $name ($(collapsed "${run_command[$name]}")) does not print there: $b" ;;
        end) fault "$file:$a ends what run $name shows it print without \"...\", but it prints more: $b" ;;
        esac
    done < <(awk -F'\t' -v printed="${run_out[$name]}" '
        function number(t) { return t ~ /^-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?$/ }
        # A word without a bracket before it and the punctuation after it.
        function core(t) { sub(/^\(/, "", t); sub(/[,;:)]+$/, "", t); return t }
        # The words of a line, each number as "#".
        function words(s,   w, n, i, c, out) {
            n = split(s, w, " "); out = ""
            for (i = 1; i <= n; i++) {
                c = core(w[i])
                if (number(c)) sub(/-?[0-9][0-9.eE+-]*/, "#", w[i])
                out = out " " w[i]
            }
            return out
        }
        BEGIN { while ((getline line <printed) > 0) p[++n] = line; at = 1 }
        {
            shown = $3
            if (shown == "...") { skip = 1; last = $1; next }
            if (skip) { while (at <= n && words(p[at]) != words(shown)) at++ }
            if (at > n || words(p[at]) != words(shown)) { print "fault\t" $1 "\t" shown; stop = 1; exit }
            # Each number of the shown line against the printed one, at its column in the text.
            k = split(shown, w, " "); split(p[at], q, " "); column = $2 + 1; rest = shown
            for (i = 1; i <= k; i++) {
                column += index(rest, w[i]) - 1; rest = substr(rest, index(rest, w[i]) + length(w[i]))
                if (number(core(w[i])) && !(i > 1 && w[i - 1] == "seconds"))
                    print "figure\t" $1 "\t" column + index(w[i], core(w[i])) - 1 "\t" core(w[i]) "\t" core(q[i]) "\t" shown
                column += length(w[i])
            }
            at++; skip = 0; last = $1
        }
        END { if (!stop && !skip && at <= n) print "end\t" last "\t" p[at] }' "${run_shown[$name]}")
done

# The figures marked in the text: <!-- figure RUN WHAT --> before each.
while IFS=$'\t' read -r file at column written name what; do
    if [ -z "${run_command[$name]+set}" ]; then
        # A run defined in a way the check refused is said above.
        [ -n "${variant_base[$name]+set}" ] || fault "$file:$at marks $written as a figure of run $name, which no text names"
        continue
    fi
    [ -e "${run_out[$name]}" ] || continue # its run failed, said above
    printed=$(awk -v what="$what" '
        $1 == "iter" && $3 == "misfit" { n++; misfit[$2] = $4 }
        $1 == "done" || $1 == "stopped" {
            final = $3; sub(/[:;]$/, "", final)
            if (match($0, /layered columns [0-9.eE+-]+/)) layered = substr($0, RSTART + 16, RLENGTH - 16)
            kept = n
            if (match($0, /the section holds iteration [0-9]+/)) kept = substr($0, RSTART + 28, RLENGTH - 28)
        }
        END {
            if (what ~ /^iter /) print misfit[substr(what, 6)]
            else if (what == "final") print final
            else if (what == "layered") print layered
            else if (what == "iterations") print n
            else if (what == "kept") print kept
        }' "${run_out[$name]}")
    case $what in
    iter*) words="iteration ${what#iter }'s misfit" ;;
    final) words="the misfit it ends on" ;;
    layered) words="its layered columns' misfit" ;;
    iterations) words="how many iterations it ran" ;;
    kept) words="the iteration it keeps" ;;
    esac
    check_figure "$file" "$at" "$column" "$written" "$printed" "$name" "$words"
done <"$tmp/doc/figures"
[ "$figures_found" -gt 0 ] || fault "found no figure given for a command in README.md or docs/: the figure check checked nothing"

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
echo "$figures_checked figures agree with the commands beside them ($ran runs of $blocks command blocks); $checked quoted paths exist"
