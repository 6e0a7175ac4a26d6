#!/usr/bin/env bash
# Installs what is missing, builds, and shows what Corvalle does.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target corvalle-cli
./build/cli/corvalle-cli --help
