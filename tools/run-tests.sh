#!/usr/bin/env bash
# Builds and runs every test: release build with all tests, then the
# sanitizer build with the unit tests, the thread sanitizer build with the call
# engine's unit tests, then each fuzz target for a short time.
# Usage: tools/run-tests.sh [release|sanitize|tsan|fuzz]...   (default: all four)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
fuzz_seconds=${ZEL_FUZZ_SECONDS:-20}
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(release sanitize tsan fuzz)

# Tests that open a real window need a display: without one, run them on a
# virtual one.
with_display() {
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 800x600x24" "$@"
  else
    "$@"
  fi
}

run_release() {
  python3 tools/check-layers.py
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build build/release -j "$jobs"
  with_display ctest --test-dir build/release --output-on-failure -j "$jobs" --timeout 600
}

run_sanitize() {
  cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON -DZEL_BUILD_BENCH=OFF
  cmake --build build/sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$root/tools/lsan.supp" \
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -LE integration --timeout 600
}

# The call engine's threads (manager, sessions, their owners) under
# ThreadSanitizer.
run_tsan() {
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_TSAN=ON -DZEL_BUILD_BENCH=OFF
  cmake --build build/tsan -j "$jobs" --target tests_calls
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L calls -LE integration --timeout 600
}

run_fuzz() {
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZEL_FUZZ=ON -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_BENCH=OFF
  cmake --build build/fuzz -j "$jobs"
  local work
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  for bin in build/fuzz/fuzz/fuzz_*; do
    [ -x "$bin" ] || continue
    local name
    name=$(basename "$bin")
    mkdir -p "$work/$name"
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/$name/"
    echo "== $name for ${fuzz_seconds}s"
    LSAN_OPTIONS="suppressions=$root/tools/lsan.supp" "$bin" -max_total_time="$fuzz_seconds" -max_len=65536 -rss_limit_mb=2048 \
      -print_final_stats=1 "$work/$name" 2>"$work/$name.log" || { tail -n 60 "$work/$name.log"; return 1; }
    grep -E 'stat::number_of_executed_units' "$work/$name.log" || true
  done
}

for s in "${steps[@]}"; do
  echo "==== $s"
  "run_$s"
done
