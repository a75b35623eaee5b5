#!/usr/bin/env bash
# Builds the program and its tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/) and runs the unit and CGI-level tests there. Any sanitizer finding aborts the
# process that made it, so its test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVO_SANITIZE=ON \
  -DNORVO_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$(nproc)"
cd build-asan
# The end-to-end tests go through real web servers and are left to the ordinary build; so is
# the FastCGI pass of the hostile requests, which repeats the CGI pass's memory-heavy cases
# (the FastCGI server's own tests, recovery included, do run here).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
ctest --output-on-failure -j"$(nproc)" -LE '^e2e$' -E '^fastcgi\.Requests/'
