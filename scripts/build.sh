#!/usr/bin/env bash
# Configures and builds (Release) into build/: everything, or only the targets named.
#   bash scripts/build.sh                      # the programs, tests and benchmarks
#   bash scripts/build.sh NorvoTransferWS      # only the service
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j"$(nproc)" ${targets[@]+"${targets[@]}"}
