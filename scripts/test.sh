#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test stage: the normal build, the
# AddressSanitizer+UndefinedBehaviorSanitizer build, the ThreadSanitizer build of the
# core and command-line tests, and a few seconds of each fuzzer. Every stage runs even
# when an earlier one failed; the end lists each stage with its failing tests, and the
# exit status is non-zero when any stage failed. Each GUI test starts an Xvfb of its own.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1
jobs=$(nproc)
logs=$(mktemp -d "${TMPDIR:-/tmp}/corvalle-test.XXXXXX")
trap 'rm -rf "$logs"' EXIT

summary=()
failed=0

# stage NAME COMMAND...: runs one stage, teeing its output, and records how it ended.
stage() {
  local name=$1
  shift
  echo "== $name"
  local log="$logs/stage-${#summary[@]}.log"
  "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ]; then
    summary+=("passed  $name")
    return
  fi
  failed=1
  # ctest names each failing test on a line of its own after "The following tests FAILED:".
  local tests
  tests=$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' |
    sed -E 's/^[[:space:]]+[0-9]+ - //' | paste -sd ',' - | sed 's/,/, /g')
  summary+=("FAILED  $name${tests:+: $tests}")
}

normal() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALLE_WERROR=ON >/dev/null &&
    cmake --build build -j"$jobs" &&
    ctest --test-dir build --output-on-failure -j"$jobs"
}

asan() {
  CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCORVALLE_SANITIZE=ON \
    -DCORVALLE_BENCH=OFF -DCORVALLE_WERROR=ON >/dev/null &&
    cmake --build build-asan -j"$jobs" &&
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --test-dir build-asan --output-on-failure -j"$jobs"
}

tsan() {
  CC=clang CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALLE_TSAN=ON \
    -DCORVALLE_GUI=OFF -DCORVALLE_BENCH=OFF -DCORVALLE_WERROR=ON >/dev/null &&
    cmake --build build-tsan -j"$jobs" &&
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp ctest --test-dir build-tsan --output-on-failure -j"$jobs"
}

stage "normal build" normal
stage "sanitizer build (ASan+UBSan)" asan
stage "thread sanitizer build (core and command line)" tsan
stage "fuzzers" bash scripts/fuzz.sh 5

# Every ctest run closes with "N% tests passed, F tests failed out of T".
read -r passed failures < <(cat "$logs"/stage-*.log |
  sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\1 \2/p' |
  awk '{ f += $1; p += $2 - $1 } END { print p + 0, f + 0 }')

echo
echo "== summary"
printf '%s\n' "${summary[@]}"
echo "tests: $passed passed, $failures failed"
exit "$failed"
