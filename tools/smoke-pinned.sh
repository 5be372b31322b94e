#!/usr/bin/env bash
# Runs the demo's smoke run again and again, it and its server pinned to one
# core that a loop of its own keeps busy: the checks at the program's end
# must hold when every thread waits for that core. Fails when one run does.
# Usage: tools/smoke-pinned.sh [client] [runs] [core]
#   (build/release/tools/zelvorant-gui, 50, the last core)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
client=${1:-$root/build/release/tools/zelvorant-gui}
runs=${2:-50}
core=${3:-$(($(nproc) - 1))}

taskset -c "$core" bash -c 'while :; do :; done' &
busy=$!
trap 'kill "$busy" 2>/dev/null' EXIT

failed=0
log=$(mktemp)
for ((run = 1; run <= runs; run++)); do
  if ! taskset -c "$core" bash "$root/tools/run-client.sh" --smoke --client "$client" >"$log" 2>&1; then
    failed=$((failed + 1))
    echo "smoke-pinned: run $run failed:"
    grep -E '^(zelvorant|run-client):' "$log" | head -n 5
  fi
done
rm -f "$log"
echo "smoke-pinned: $failed of $runs runs failed on core $core"
[ "$failed" -eq 0 ]
