#!/usr/bin/env bash
# Rewrites the reference screenshots (tests/reference/*.png) from what the
# code draws now, after a deliberate change of how screens look: builds the
# unit-test programs whose tests compare screens, runs them with
# ZEL_REFRESH_REFERENCES=1 and lists the pictures that changed. Look at every
# changed picture before committing it; undo with
# `git checkout -- tests/reference`.
# Usage: tools/refresh-references.sh [build folder]   (default: build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build/release}

# The test folders whose tests compare screens: tests/<folder> gives tests_<folder>.
programs=()
for folder in $(grep -lE 'Reference_support.h|matchesReference' tests/*/*_test.cpp | xargs -n1 dirname | sort -u); do
  programs+=("tests_$(basename "$folder")")
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target "${programs[@]}"
# Every picture a unit test shows is written again; an unchanged screen gives
# the same bytes and no change in git. Pictures that integration tests make
# (they need real servers) are left as they are and listed below, with any
# picture that no test shows any more: delete those by hand.
stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT
status=0
for program in "${programs[@]}"; do
  echo "== $program"
  ZEL_REFRESH_REFERENCES=1 "$(find "$build/tests" -name "$program" -type f | head -n 1)" || status=$?
done
echo "== pictures not rewritten by the unit tests (integration tests, or unused):"
find tests/reference -name '*.png' ! -newer "$stamp" -printf '%f\n' | sort
echo "== changed reference pictures:"
git status --short -- tests/reference
if [ "$status" -ne 0 ]; then
  echo "some tests failed: the pictures of screens they did not reach were not rewritten" >&2
fi
exit "$status"
