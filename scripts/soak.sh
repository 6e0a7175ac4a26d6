#!/usr/bin/env bash
# Runs the whole ctest suite of the normal build N times (default 5) while a CPU-bound
# job keeps every core busy, to find tests that pass only on an idle machine. Prints
# each test that failed at least once, with how often, and exits non-zero if any did.
# Usage: bash scripts/soak.sh [N]
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
jobs=$(nproc)
bash scripts/install-deps.sh || exit 1
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALLE_WERROR=ON >/dev/null || exit 1
cmake --build build -j"$jobs" >/dev/null || exit 1

# One busy loop per core, at the tests' own priority, ended whatever way this script ends.
load=()
stop_load() { [ ${#load[@]} -eq 0 ] || kill "${load[@]}" 2>/dev/null; wait 2>/dev/null; }
trap stop_load EXIT
for _ in $(seq "$jobs"); do
  bash -c 'while :; do :; done' &
  load+=($!)
done

declare -A failures=()
logs=$(mktemp -d "${TMPDIR:-/tmp}/corvalle-soak.XXXXXX")
for run in $(seq "$runs"); do
  start=$(date +%s)
  ctest --test-dir build -j"$jobs" --output-on-failure >"$logs/run-$run.log" 2>&1
  status=$?
  failed_now=0
  if [ "$status" -ne 0 ] && [ -f build/Testing/Temporary/LastTestsFailed.log ]; then
    while IFS=: read -r _ name; do
      failures["$name"]=$(( ${failures["$name"]:-0} + 1 ))
      failed_now=$((failed_now + 1))
    done < build/Testing/Temporary/LastTestsFailed.log
  fi
  echo "run $run/$runs: $(tail -n 50 "$logs/run-$run.log" | grep -E 'tests passed' || echo "ctest exit $status")," \
    "$failed_now failed, $(( $(date +%s) - start )) s"
done

echo
if [ ${#failures[@]} -eq 0 ]; then
  echo "no test failed in $runs runs under load"
  rm -rf "$logs"
  exit 0
fi
echo "tests that failed at least once in $runs runs (ctest's output is in $logs):"
for name in "${!failures[@]}"; do printf '%3d  %s\n' "${failures[$name]}" "$name"; done | sort -rn
exit 1
