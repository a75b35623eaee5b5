#!/usr/bin/env bash
# Runs one Windows program under wine: CMake's cross-compiling emulator for the Windows
# build, so ctest starts every test program (and lists its tests) through it.
#   scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
# The wine prefix and its running wineserver belong to the test run: scripts/test-windows.sh
# makes them and passes the prefix as NORVO_WINEPREFIX. Share modes hold only among the
# processes of one wineserver, so every program of a run must use the same prefix.
set -euo pipefail
case "${1:-}" in
  ""|-h|--help) sed -n '2,7s/^# \{0,1\}//p' "$0"; [[ -n ${1:-} ]]; exit ;;
esac
if [[ -z ${NORVO_WINEPREFIX:-} || ! -d ${NORVO_WINEPREFIX} ]]; then
  echo "wine-run.sh: NORVO_WINEPREFIX names no wine prefix; run the Windows tests through" \
       "bash scripts/test-windows.sh (it makes the prefix and starts its wineserver)" >&2
  exit 2
fi
export WINEPREFIX=$NORVO_WINEPREFIX
# No debug channels; non-ASCII Unix file names read as UTF-8; no Mono or Gecko installer.
export WINEDEBUG=-all LANG=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
