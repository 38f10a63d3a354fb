#!/usr/bin/env bash
# Makes central-loop-line.t2d: 40 central-loop soundings (loop 100 m) over two stitched 1D models,
# 100 ohm-m over a 10 ohm-m layer over 300 ohm-m, the top of the 10 ohm-m layer stepping from
# 40 m (positions 0..380 m) to 80 m (400..780 m), with 2 % noise.
# Usage: examples/make-central-loop-line.sh [path of qelt-synth]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
synth="${1:-$here/../build/tools/qelt-synth}"
gates=1e-5,1.6e-5,2.5e-5,4e-5,6.3e-5,1e-4,1.6e-4,2.5e-4,4e-4,6.3e-4,1e-3,1.6e-3,2.5e-3,4e-3
common=(--type 5 --size 100 --height 0 --channels "$gates" --pulse 0.01 --noise 0.02)
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$synth" "${common[@]}" --model 100:40,10:40,300 --positions 0:20:380 --seed 1 --out "$tmp/a.t2d"
"$synth" "${common[@]}" --model 100:80,10:40,300 --positions 400:20:780 --seed 2 --out "$tmp/b.t2d"
# The header of the first file, then the sounding blocks of both.
{
    sed -n '1,/[Pp][Oo][Ss]/p' "$tmp/a.t2d" | sed '$d'
    sed -n '/[Pp][Oo][Ss]/,$p' "$tmp/a.t2d"
    sed -n '/[Pp][Oo][Ss]/,$p' "$tmp/b.t2d"
} >"$here/central-loop-line.t2d"
echo "wrote $here/central-loop-line.t2d"
