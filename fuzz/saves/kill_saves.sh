#!/usr/bin/env bash
# Kills the program's saves with SIGKILL and checks that every file is still whole: exactly the
# old or the new version, never empty or cut short, never replaced by a leftover temporary file,
# and the files of a pair (a section file and its picture) of one save as their reader takes them:
# a pair of two saves (mixed) fails, refused by the reader or not.
# Half the kills come at random moments from outside; the other half the driver places inside a
# save itself (a random one of its first four, at each step of its writing in turn: mid-write,
# before the flush, before a rename). A format none of whose kills landed inside a save fails.
#   fuzz/saves/kill_saves.sh [build folder] [kills per format] [formats...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
kills="${2:-40}"
shift $(( $# > 2 ? 2 : $# ))
formats=("$@")
[ ${#formats[@]} -gt 0 ] ||
  formats=(project mod2d mod1d sec secexport background plg prj tbl boundaries levels png modelpng)
driver="$build/fuzz/qelt-save-driver"
[ -x "$driver" ] || { echo "kill_saves: build the target qelt-save-driver first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

total_damaged=0
printf '%-11s %6s %8s %13s %12s\n' format kills damaged "inside a save" "mixed pairs"
for format in "${formats[@]}"; do
  dir="$work/$format"
  mkdir -p "$dir"
  "$driver" write "$format" "$dir" --once >/dev/null 2>>"$work/$format.log"
  damaged=0
  mixed=0
  for ((k = 0; k < kills; k++)); do
    if ((k % 2 == 1)); then
      # Inside a save: the driver kills itself there with SIGKILL (status 137).
      # Steps 1 to 8 in turn: a save with fewer is killed at the step counted round its own.
      place="$((RANDOM % 4 + 1)):$((k / 2 % 8 + 1))"
      status=0
      # (In a subshell of its own, whose note on the killed driver goes nowhere.)
      ("$driver" write "$format" "$dir" --kill-inside "$place" >/dev/null 2>>"$work/$format.log"
       exit $?) 2>/dev/null || status=$?
      if [ "$status" -ne 137 ]; then
        damaged=$((damaged + 1))
        echo "  kill $k inside save:step $place: the driver ended with status $status" >&2
      fi
      wait_ms="inside $place"
    else
      coproc SAVER { exec "$driver" write "$format" "$dir" 2>>"$work/$format.log"; }
      pid=$SAVER_PID
      # Once the driver is up (it says so before its first save), somewhere in its loop of saves.
      read -r -t 30 -u "${SAVER[0]}" _ || true
      wait_ms=$((RANDOM % 250))
      sleep "$(awk -v ms="$wait_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
      kill -9 "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      wait_ms="after $wait_ms ms"
    fi
    status=0
    "$driver" check "$format" "$dir" >"$work/check.out" 2>&1 || status=$?
    if [ "$status" -eq 3 ]; then
      # A pair (section file and picture) of two saves: the user has neither the old pair nor
      # the new one.
      mixed=$((mixed + 1))
      echo "  kill $k $wait_ms: $(cat "$work/check.out")" >&2
    elif [ "$status" -ne 0 ]; then
      damaged=$((damaged + 1))
      echo "  kill $k $wait_ms: $(cat "$work/check.out")" >&2
    fi
  done
  # Temporary files a save killed while writing leaves beside the target (never read by the
  # program): one for each kill that landed inside a save.
  leftover=$(find "$dir" -type f -name '*.~*' | wc -l)
  total_damaged=$((total_damaged + damaged + mixed))
  printf '%-11s %6d %8d %13d %12d\n' "$format" "$kills" "$damaged" "$leftover" "$mixed"
  # A save that failed on its own (not by the kill) is a fault too.
  if grep -q 'failed\|not saved\|without a file step' "$work/$format.log"; then
    echo "  saves failed: $(sort -u "$work/$format.log" | head -3 | tr '\n' ' ')" >&2
    total_damaged=$((total_damaged + 1))
  fi
  # Without a kill inside a save the format was not tested where it matters.
  if [ "$leftover" -eq 0 ] && [ "$kills" -gt 0 ]; then
    echo "  no kill landed inside a save of $format" >&2
    total_damaged=$((total_damaged + 1))
  fi
done
[ "$total_damaged" -eq 0 ]
