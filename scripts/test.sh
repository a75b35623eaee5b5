#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the ordinary build, the Windows
# build under wine, the same tests under the sanitizers, and a short fuzzing run of every
# fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

failed=()
(cd build && ctest --output-on-failure -j"$(nproc)") || failed+=("tests")
# The Windows program, cross-built with mingw-w64, and its tests under wine.
bash scripts/test-windows.sh || failed+=("Windows tests")
bash scripts/sanitize.sh || failed+=("sanitizer tests")
# 30 s per target: the Windows build and its tests took the time of the other half.
FUZZ_SECONDS=${FUZZ_SECONDS:-30} bash scripts/fuzz.sh || failed+=("fuzzing")

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "All tests passed."
