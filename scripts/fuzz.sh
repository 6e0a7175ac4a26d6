#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALLE_FUZZ=ON \
  -DCORVALLE_GUI=OFF -DCORVALLE_TESTS=OFF -DCORVALLE_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"
for target in fuzz_blog_file fuzz_toolinfo fuzz_server_list fuzz_parse_items; do
  work=$(mktemp -d)
  echo "-- $target for ${seconds}s"
  (cd "$work" && "$OLDPWD/build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -max_len=7000 -print_final_stats=0 \
      2>&1 | tail -n 2) || { echo "$target failed"; rm -rf "$work"; exit 1; }
  rm -rf "$work"
done
