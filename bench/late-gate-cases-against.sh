#!/usr/bin/env bash
# CPU seconds of whole qelt-synth processes of two builds, rounds alternated, one thread pinned to
# CORE: soundings whose gates all start at 1 us or later and some lie far below their terms at the
# first gate's window top, so that they may take the part above it (docs/engines.md, "The
# sounding's wavenumber window"), 2000 soundings each, and the load average before each run.
# usage: bench/late-gate-cases-against.sh OLD_BUILD_DIR NEW_BUILD_DIR [ROUNDS [CORE]]
set -euo pipefail
usage="usage: late-gate-cases-against.sh OLD_BUILD_DIR NEW_BUILD_DIR [ROUNDS [CORE]]"
old=${1:?$usage}
new=${2:?$usage}
rounds=${3:-7}
core=${4:-0}
# Gates spaced evenly in log time from the first to the last.
gates() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { for (k = 0; k < n; ++k) printf "%s%.4g", (k ? "," : ""), a * (b / a) ^ (k / (n - 1)) }'; }
cases=(
  "b160|--type 4 --size 160.7 --channels 1.006e-06,3.181e-06,1.005e-05,3.178e-05,0.0001005,0.0003176,0.001004,0.003174,0.01003,0.03171 --model 2.789:6.723,455.3 --pulse 0.005492 --bfield --positions 0:10:19990"
  "c772|--type 5 --size 771.9 --height 21.6 --channels $(gates 2.116e-6 1.665 12) --pulse 0.004917 --model 7.531:100.9,4.578:116.9,156.8 --positions 0:10:19990"
  "c298|--type 5 --size 297.8 --height 7.73 --channels $(gates 2.826e-5 0.03925 14) --pulse 0.004797 --model 1.04:3.994,619.9 --positions 0:10:19990"
  "k56|--type 4 --size 55.89 --channels $(gates 9.328e-5 1.528 8) --pulse 0.0002249 --model 1.491:17.64,1.432:34.65,1.904 --positions 0:10:19990"
  "k122|--type 4 --size 122.3 --channels $(gates 1.096e-5 1.668e-3 12) --pulse 0.0001916 --ramp 2.67e-7 --model 7.598:0.97,845.7:1.709,1.126e4 --positions 0:10:19990"
  "k18|--type 4 --size 18.27 --channels $(gates 6.096e-6 0.0105 7) --pulse 0.0004423 --ramp 3.31e-6 --model 1.882:3.009,28.89 --positions 0:10:19990"
)
times=$(mktemp)
trap 'rm -f "$times"' EXIT
cpu() { /usr/bin/time -f "%U %S" -o "$times" taskset -c "$core" "$@" >/dev/null 2>&1; awk '{ print $1 + $2 }' "$times"; }
echo "round build case cpu_seconds load"
for round in $(seq "$rounds"); do
  for entry in "${cases[@]}"; do
    name=${entry%%|*}
    read -r -a args <<<"${entry#*|}"
    for build in "$old" "$new"; do
      load=$(cut -d' ' -f1 /proc/loadavg)
      echo "$round $build $name $(cpu "$build/tools/qelt-synth" "${args[@]}" --threads 1) $load"
    done
  done
done
