#!/usr/bin/env bash
# Builds the Windows program and its tests (scripts/build-windows.sh) and runs the tests
# under wine: one fresh wine prefix for the run, outside the checkout, with one wineserver
# kept running meanwhile (a process then starts in about 80 ms instead of 2 s); both are
# removed at the end.
#   bash scripts/test-windows.sh                 # every Windows test
#   bash scripts/test-windows.sh -R ShareMode    # ctest's own arguments
# Exit code: ctest's (0 when every test passed).
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,8s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."
bash scripts/build-windows.sh

prefix=$(mktemp -d "${TMPDIR:-/tmp}/norvo-wine-XXXXXX")
export NORVO_WINEPREFIX=$prefix WINEPREFIX=$prefix WINEDEBUG=-all LANG=C.UTF-8 \
  WINEDLLOVERRIDES="mscoree,mshtml="
stop() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  rm -rf "$prefix"
}
trap stop EXIT
# mktemp's folder is 0700 and ours: wine accepts a prefix only from the user who owns it.
wineserver -p
wineboot -i >/dev/null 2>&1 || { echo "test-windows.sh: wineboot of $prefix failed" >&2; exit 1; }
cd build-windows
ctest --output-on-failure -j"$(nproc)" "$@"
