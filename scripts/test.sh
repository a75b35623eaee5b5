#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the ordinary build, the same tests
# under the sanitizers, and a short fuzzing run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

failed=()
(cd build && ctest --output-on-failure -j"$(nproc)") || failed+=("tests")
bash scripts/sanitize.sh || failed+=("sanitizer tests")
FUZZ_SECONDS=${FUZZ_SECONDS:-60} bash scripts/fuzz.sh || failed+=("fuzzing")

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "All tests passed."
