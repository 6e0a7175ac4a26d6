#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, the
# AddressSanitizer+UndefinedBehaviorSanitizer build, the ThreadSanitizer build of the
# core and command-line tests, and a few seconds of each fuzzer. GUI tests run under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

run_under_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"; fi
}

echo "== normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALLE_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
run_under_display ctest --test-dir build --output-on-failure -j"$jobs"

echo "== sanitizer build (ASan+UBSan)"
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCORVALLE_SANITIZE=ON -DCORVALLE_BENCH=OFF -DCORVALLE_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_under_display ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== thread sanitizer build (core and command line)"
CC=clang CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALLE_TSAN=ON -DCORVALLE_GUI=OFF \
  -DCORVALLE_BENCH=OFF -DCORVALLE_WERROR=ON >/dev/null
cmake --build build-tsan -j"$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir build-tsan --output-on-failure -j"$jobs"

echo "== fuzzers"
bash scripts/fuzz.sh 5
