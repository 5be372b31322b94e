#!/usr/bin/env bash
# Runs the program suite's key walks (both platforms) and its tap walk again
# and again, each with a new seed, each pinned to one core that a loop of its
# own keeps busy, with the test's display, the program and its server on
# that core too: a walk must judge a slow program by its own answers, never
# read it as a dead key. Prints each walk's seed and verdict; every walk's
# output stays in the log folder. Fails when one walk does.
# Usage: tools/walk-pinned.sh [tests_program] [runs] [core] [walks]
#   (build/sanitize/tests/program/tests_program, 20, the last core,
#    "EveryScreenAnswersEveryKeyOnPocketPC EveryScreenAnswersEveryKeyOnSmartPhone
#     EveryRowOfTheMainListAnswersATapOnPocketPC")
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
suite=${1:-$root/build/sanitize/tests/program/tests_program}
runs=${2:-20}
core=${3:-$(($(nproc) - 1))}
walks=(${4:-EveryScreenAnswersEveryKeyOnPocketPC EveryScreenAnswersEveryKeyOnSmartPhone
  EveryRowOfTheMainListAnswersATapOnPocketPC})

if [ ! -x "$suite" ]; then
  echo "walk-pinned: no $suite (build the sanitize tree's tests_program)" >&2
  exit 2
fi
logs=$(mktemp -d "${TMPDIR:-/tmp}/walk-pinned.XXXXXX")

taskset -c "$core" bash -c 'while :; do :; done' &
busy=$!
trap 'kill "$busy" 2>/dev/null' EXIT

# As the sanitizer step runs the walk.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$root/tools/lsan.supp"

failed=0
total=0
for ((run = 1; run <= runs; run++)); do
  for walk in "${walks[@]}"; do
    seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
    log="$logs/$walk-$seed.log"
    start=$SECONDS
    total=$((total + 1))
    if ZEL_WALK_SEED=$seed taskset -c "$core" "$suite" --gtest_filter="KeyWalk.$walk" \
      >"$log" 2>&1; then
      echo "walk-pinned: run $run, $walk, seed $seed: passed ($((SECONDS - start)) s)"
    else
      failed=$((failed + 1))
      echo "walk-pinned: run $run, $walk, seed $seed: FAILED ($((SECONDS - start)) s), $log"
      grep -E '^(key walk, seed|.*Failure)' "$log" | head -n 3
    fi
  done
done
echo "walk-pinned: $failed of $total walks failed on core $core; logs in $logs"
[ "$failed" -eq 0 ]
