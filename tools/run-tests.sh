#!/usr/bin/env bash
# Builds and runs every test: release build with all tests and the demo's
# smoke run, the sanitizer build with the unit tests, the thread-checking
# build with the unit tests of the threaded folders (each of the two with a
# smoke run of its own), then each fuzz target for a short time.
# Usage: tools/run-tests.sh [release|sanitize|tsan|fuzz]...   (default: all four)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
# Each fuzz target runs this long; with few cores, half as long, so that the
# whole run stays within the hour on two cores.
fuzz_seconds=${ZEL_FUZZ_SECONDS:-$([ "$jobs" -ge 4 ] && echo 20 || echo 10)}
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(release sanitize tsan fuzz)

# The folders whose unit tests run under ThreadSanitizer: the ones that start
# threads of their own or hand work between threads.
tsan_folders=(foundation net xmpp data calls screens settings_ui app)

# A compiler cache, when there is one, makes every run after the first quick.
# shellcheck source=tools/compiler-cache.sh
. tools/compiler-cache.sh

# configure <tree> <cmake options>...
configure() {
  local tree=$1
  shift
  cmake -S . -B "build/$tree" -G Ninja "${launcher[@]}" "$@"
}

# The sanitizer and fuzz trees keep only line tables for their reports' stack
# traces: full debug information made each object a fifth slower to compile
# and half as large again to link.
line_tables=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)

# Tests that open a real window need a display: without one, run them on a
# virtual one.
with_display() {
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1024x768x24" "$@"
  else
    "$@"
  fi
}

# The screenshot tests compare with references drawn in these faces; where
# one is missing, Pango puts another in its place (it slants the upright face
# for italics) and those tests fail pixel by pixel. Say so before building.
reference_fonts=(
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf
  /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf
)
check_fonts() {
  local font missing=()
  for font in "${reference_fonts[@]}"; do
    [ -f "$font" ] || missing+=("$font")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "run-tests: the screenshot references need fonts this machine lacks:" >&2
    for font in "${missing[@]}"; do
      echo "  $font" >&2
    done
    echo "run-tests: run tools/install-deps.sh (tools/packages.txt lists their packages)" >&2
    return 1
  fi
}

# The release tree builds everything (the client and the benchmarks too, so
# that they keep compiling) and runs every test.
build_release() {
  python3 tools/check-layers.py
  check_fonts
  configure release -DCMAKE_BUILD_TYPE=Release
  cmake --build build/release -j "$jobs"
}

# The calls whose sound the tests measure (label "sound": libpurple's and
# those over the lossy link) run by themselves, after the others, with any
# background build stopped: beside a compiler their tone drifted past its
# limits.
test_release() {
  with_display ctest --test-dir build/release --output-on-failure -j "$jobs" --timeout 600 \
    -LE '^sound$'
  pause_prebuild STOP
  with_display ctest --test-dir build/release --output-on-failure --timeout 600 -L '^sound$'
  pause_prebuild CONT
  # The run command's demo once, without a window: it must reach the ready
  # main form.
  bash tools/run-client.sh --smoke
}

# The sanitizer trees build the unit-test programs and their libraries, and
# the program itself for one smoke run: a login to the demo's server up to the
# ready main form, then out by the exit command, with no report and no thread
# left running. The sanitizer tree also runs the program suite's key walk:
# the device's keys pressed in every screen of that program, which fails on a
# crash, a report or a screen that stops answering (a new seed each run; the
# failure prints it, and ZEL_WALK_SEED repeats it).
build_sanitize() {
  check_fonts
  configure sanitize -DCMAKE_BUILD_TYPE=Debug "${line_tables[@]}" -DZEL_SANITIZE=ON \
    -DZEL_BUILD_BENCH=OFF
  cmake --build build/sanitize -j "$jobs" --target unit_tests zelvorant-gui tests_program
}

test_sanitize() {
  local -x ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$root/tools/lsan.supp"
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -LE integration --timeout 600
  bash tools/run-client.sh --smoke --client build/sanitize/tools/zelvorant-gui
  # The walk's two platforms at once: each has a display and a demo of its own.
  ctest --test-dir build/sanitize --output-on-failure -j 2 -L '^keywalk$' --timeout 1800
}

# tsan_labels: the folders of tsan_folders that have unit tests in the
# configured thread-checking tree.
tsan_labels() {
  local known folder
  known=$(ninja -C build/tsan -t targets all)
  for folder in "${tsan_folders[@]}"; do
    if grep -q "^tests_$folder:" <<<"$known"; then
      echo "$folder"
    fi
  done
}

build_tsan() {
  configure tsan -DCMAKE_BUILD_TYPE=Debug "${line_tables[@]}" -DZEL_TSAN=ON -DZEL_BUILD_BENCH=OFF
  local labels
  mapfile -t labels < <(tsan_labels)
  cmake --build build/tsan -j "$jobs" --target "${labels[@]/#/tests_}" zelvorant-gui
}

test_tsan() {
  local labels
  mapfile -t labels < <(tsan_labels)
  local -x TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tools/tsan.supp"
  (
    IFS='|'
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L "^(${labels[*]})\$" \
      -LE integration --timeout 600
  )
  bash tools/run-client.sh --smoke --client build/tsan/tools/zelvorant-gui
}

# fuzz_one <program> <work folder>: runs one fuzz target for a while on a copy
# of its seeds; libFuzzer runs each seed once before it mutates any (the same
# inputs in the same order every run, so a known input always fails the same
# way, and told apart by the log's INITED line that ends that pass). Prints
# its figures, or the end of its log when it found something.
fuzz_one() {
  local bin=$1 work=$2 name dict=() seconds=$fuzz_seconds
  name=$(basename "$bin")
  # The main form's target drives the whole program: one input costs tens of
  # milliseconds where a parser's costs microseconds, so it has four times
  # as long to get past its seeds and mutate thousands of inputs.
  [ "$name" != fuzz_main_form ] || seconds=$((fuzz_seconds * 4))
  mkdir -p "$work/$name"
  [ ! -d "fuzz/corpus/$name" ] || cp -r "fuzz/corpus/$name/." "$work/$name/"
  # A target mutates with its tokens too, when it has them.
  [ ! -f "fuzz/corpus/$name.dict" ] || dict=(-dict="fuzz/corpus/$name.dict")
  if LSAN_OPTIONS="suppressions=$root/tools/lsan.supp" "$bin" -max_total_time="$seconds" \
    -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 "${dict[@]}" "$work/$name" \
    2>"$work/$name.log"; then
    echo "== $name for ${seconds}s: $(grep -E 'stat::number_of_executed_units' "$work/$name.log")"
  elif ! grep -qE '^#[0-9]+[[:space:]]+INITED' "$work/$name.log" && [ -d "fuzz/corpus/$name" ]; then
    echo "== $name FAILED on its seeds (fuzz/corpus/$name):"
    tail -n 60 "$work/$name.log"
    return 1
  else
    echo "== $name for ${seconds}s FAILED:"
    tail -n 60 "$work/$name.log"
    return 1
  fi
}

# Two trees: the parsers' targets in build/fuzz, the main form's in
# build/fuzz-form, whose coverage bookkeeping is lean (cmake/Zel.cmake).
build_fuzz() {
  local tree lean
  for tree in fuzz fuzz-form; do
    lean=$([ "$tree" = fuzz-form ] && echo ON || echo OFF)
    CC=clang CXX=clang++ configure "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
      -DZEL_FUZZ=ON -DZEL_FUZZ_WHOLE_PROGRAM="$lean" -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_BENCH=OFF
    cmake --build "build/$tree" -j "$jobs" --target fuzz_targets
  done
}

test_fuzz() {
  local work
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  # A target uses one core: as many run at once as there are cores. The
  # longest run starts first, so that the others share the cores around it.
  export -f fuzz_one
  export root fuzz_seconds
  {
    find build/fuzz-form/fuzz -maxdepth 1 -name fuzz_main_form -type f -perm -u+x -print0
    find build/fuzz/fuzz -maxdepth 1 -name 'fuzz_*' ! -name fuzz_main_form -type f -perm -u+x \
      -print0 | sort -z
  } | xargs -0 -P "$jobs" -I{} bash -c 'fuzz_one "$1" "$2"' _ {} "$work"
}

# With more than one step, the trees of the later steps build in the
# background while the first step's tests run, one after another, at idle
# priority for the processor and the disk: the tests, many of them waiting on
# servers and timers, leave the processor idle for much of their time, and
# they have it back as soon as they want it. Each later step waits for its
# tree, then builds it again itself: nothing is left to do unless the
# background build failed, and then the step shows why.
prebuilt=""
prebuild_pid=""
stop_prebuild() {
  if [ -n "$prebuild_pid" ]; then
    kill -- "-$prebuild_pid" 2>/dev/null || true
    kill -CONT -- "-$prebuild_pid" 2>/dev/null || true
  fi
  [ -z "$prebuilt" ] || rm -rf "$prebuilt"
}
trap stop_prebuild EXIT

# start_prebuild <step>...: builds those steps' trees in the background.
start_prebuild() {
  [ $# -gt 0 ] || return 0
  prebuilt=$(mktemp -d)
  # A process group of its own, so that it can be stopped with its compilers.
  set -m
  (
    chrt -i -p 0 "$BASHPID" >/dev/null 2>&1 || true
    ionice -c 3 -p "$BASHPID" >/dev/null 2>&1 || true
    for s in "$@"; do
      # Its errors show when the step builds the tree again itself.
      "build_$s" >/dev/null 2>&1 || true
      touch "$prebuilt/$s.ended"
    done
  ) </dev/null &
  prebuild_pid=$!
  set +m
}

# pause_prebuild STOP|CONT: stops the background build, or lets it go on.
pause_prebuild() {
  if [ -n "$prebuild_pid" ]; then
    kill "-$1" -- "-$prebuild_pid" 2>/dev/null || true
  fi
}

# wait_prebuild <step>: until the background build of that step's tree ended.
wait_prebuild() {
  [ -n "$prebuild_pid" ] || return 0
  while [ ! -e "$prebuilt/$1.ended" ] && kill -0 "$prebuild_pid" 2>/dev/null; do
    sleep 1
  done
}

for i in "${!steps[@]}"; do
  s=${steps[$i]}
  echo "==== $s"
  start=$SECONDS
  wait_prebuild "$s"
  waited=$((SECONDS - start))
  "build_$s"
  built=$SECONDS
  if [ "$i" -eq 0 ]; then
    start_prebuild "${steps[@]:1}"
  fi
  "test_$s"
  echo "==== $s took $((SECONDS - start)) s: waited for its tree $waited s, built $((built - start - waited)) s, tests $((SECONDS - built)) s"
done
