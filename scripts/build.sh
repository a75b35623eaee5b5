#!/usr/bin/env bash
# Configures and builds (Release) into build/: everything, or only the targets named.
#   bash scripts/build.sh                      # the programs, tests and benchmarks
#   bash scripts/build.sh NorvoTransferWS      # only the service
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache hashes paths below the source root's parent relative to the build folder, so the
# package build (scripts/package.sh, from a copy of the tree) finds these objects.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$PWD")}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j"$(nproc)" ${targets[@]+"${targets[@]}"}
