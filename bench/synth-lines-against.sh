#!/usr/bin/env bash
# CPU seconds of whole qelt-synth processes of two builds, rounds alternated: 1600 soundings of
# 50 m coincident and central loops over 80:25,20:30,300 (13 gates from 1e-5 to 1e-2 s after a
# step), at T threads (one: pinned to CORE; more: unpinned), and the load average before each round.
# usage: bench/synth-lines-against.sh OLD_BUILD_DIR NEW_BUILD_DIR [THREADS [ROUNDS [CORE]]]
set -euo pipefail
usage="usage: synth-lines-against.sh OLD_BUILD_DIR NEW_BUILD_DIR [THREADS [ROUNDS [CORE]]]"
old=${1:?$usage}
new=${2:?$usage}
threads=${3:-1}
rounds=${4:-7}
core=${5:-0}
gates=$(awk 'BEGIN { for (k = 0; k <= 12; ++k) printf "%s%.6g", (k ? "," : ""), 1e-5 * 10 ^ (k / 4) }')
times=$(mktemp)
trap 'rm -f "$times"' EXIT
pin=()
[ "$threads" = 1 ] && pin=(taskset -c "$core")
cpu() { /usr/bin/time -f "%U %S %e" -o "$times" "${pin[@]}" "$@" >/dev/null 2>&1; awk '{ print $1 + $2, $3 }' "$times"; }
echo "round build type cpu_seconds wall_seconds load"
for round in $(seq "$rounds"); do
  for build in "$old" "$new"; do
    for type in 4 5; do
      load=$(cut -d' ' -f1 /proc/loadavg)
      echo "$round $build $type $(cpu "$build/tools/qelt-synth" --type "$type" --size 50 --channels "$gates" \
        --model 80:25,20:30,300 --positions -7995:10:7995 --threads "$threads") $load"
    done
  done
done
