#!/usr/bin/env bash
# CPU seconds of the whole qelt-synth and qelt-invert processes of two builds, side by side on one
# pinned core, rounds alternated (three unless told): 1600 soundings of coincident loops, central
# loops and a fixed circle (20 gates from 1e-5 to 1e-2 s behind a 1e-5 s ramp of a 20 ms pulse),
# and one pseudo-2D and one Born iteration of the bundled example.
# usage: bench/processes-against.sh OLD_BUILD_DIR NEW_BUILD_DIR [CORE [ROUNDS]]
# CPU times are read to 10 ms: the sub-second runs need more rounds than three to compare closely.
set -euo pipefail
old=${1:?usage: processes-against.sh OLD_BUILD_DIR NEW_BUILD_DIR [CORE [ROUNDS]]}
new=${2:?usage: processes-against.sh OLD_BUILD_DIR NEW_BUILD_DIR [CORE [ROUNDS]]}
core=${3:-0}
rounds=${4:-3}
example="$(cd "$(dirname "$0")/.." && pwd)/examples/central-loop-line.t2d"
gates=$(awk 'BEGIN { for (i = 0; i < 20; ++i) printf "%s%.6g", (i ? "," : ""), 10 ^ (-5 + 3 * i / 19) }')
times=$(mktemp)
trap 'rm -f "$times"' EXIT
cpu() { /usr/bin/time -f "%U %S" -o "$times" taskset -c "$core" "$@" >/dev/null 2>&1; awk '{ print $1 + $2 }' "$times"; }
echo "round build work cpu_seconds"
for round in $(seq "$rounds"); do
  for build in "$old" "$new"; do
    for type in "4 --size 100" "5 --size 100" "7 --size 500 --offset 0"; do
      # shellcheck disable=SC2086
      echo "$round $build synth-type${type%% *} $(cpu "$build/tools/qelt-synth" --type $type --channels "$gates" \
        --pulse 0.02 --ramp 1e-5 --model 100:30,10:40,300 --positions -7995:10:7995 --threads 1)"
    done
    for engine in pseudo2d born; do
      echo "$round $build $engine $(cpu "$build/tools/qelt-invert" "$example" --engine "$engine" --iterations 1 --threads 1)"
    done
  done
done
