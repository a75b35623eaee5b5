#!/usr/bin/env bash
# Counts what one CGI process does for the small requests, exactly rather than timed:
# its system calls (strace -c) and its instructions (valgrind --tool=callgrind). For
# comparing two builds of the file-opening code: the counts are the same from run to run
# on one machine, so a difference of one system call or a few hundred instructions shows.
#   small Download (3 bytes), Download of a missing file (the fault), small Upload over an
#   existing file, small Upload of a new file.
# Usage: bash bench/cgi_calls.sh [build-dir | path/to/NorvoTransferWS]
#   needs strace and valgrind (bash scripts/install-deps.sh installs both)
set -euo pipefail

if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if [[ -f ${1:-} && -x ${1:-} ]]; then
  exe=$(realpath "$1")
  root=$(cd "$(dirname "$0")/.." && pwd)
else
  # shellcheck source=lib/executable.sh
  source "$(dirname "$0")/lib/executable.sh"
fi
# shellcheck source=lib/small_requests.sh
source "$(dirname "$0")/lib/small_requests.sh"
for tool in strace valgrind; do
  command -v "$tool" >/dev/null || { echo "cgi_calls.sh: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d /tmp/norvo-cgi-calls-XXXXXX)
trap 'rm -rf "$work"' EXIT
small_requests "$work"
envelope "<NS1:Upload $ns><Arq>small.txt</Arq><Data>YWJj</Data></NS1:Upload>" >"$work/upload-existing.xml"
envelope "<NS1:Upload $ns><Arq>new.txt</Arq><Data>YWJj</Data></NS1:Upload>" >"$work/upload-new.xml"

run() {  # INPUT ACTION -- COMMAND...: one CGI process in the data folder
  local input=$1 action=$2
  shift 3
  (cd "$work/data" && env -i REQUEST_METHOD=POST PATH_INFO=/soap/INorvoTransfer \
    SERVER_PROTOCOL=HTTP/1.1 CONTENT_TYPE=text/xml "CONTENT_LENGTH=$(stat -c %s "$input")" \
    "HTTP_SOAPACTION=\"urn:NorvoTransferIntf-INorvoTransfer#$action\"" "$@" <"$input" >/dev/null)
}

count() {  # NAME INPUT ACTION
  local name=$1 input=$2 action=$3 calls ir
  rm -f "$work/data/new.txt"
  run "$input" "$action" -- strace -f -c -o "$work/strace.txt" "$exe"
  # strace -c: "% time, seconds, usecs/call, calls, [errors], syscall"; the last line "total".
  calls=$(awk '$NF == "total" {print $4}' "$work/strace.txt")
  rm -f "$work/data/new.txt"
  run "$input" "$action" -- valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$exe" 2>/dev/null
  ir=$(awk '/^summary:/ {print $2}' "$work/cg.out")
  printf '  %-20s %5s system calls %12s instructions\n' "$name" "$calls" "$ir"
  awk 'NR > 2 && $NF != "total" && $1 !~ /^-/ {printf "%s:%s%s ", $NF, $4, (NF == 6 ? "(" $5 " failed)" : "")}' "$work/strace.txt" \
    | fold -s -w 100 | sed 's/^/      /'
  echo
}

echo "== $exe"
count "Download 3 B" "$work/download-small.xml" Download
count "Download missing" "$work/download-missing.xml" Download
count "Upload over a file" "$work/upload-existing.xml" Upload
count "Upload new file" "$work/upload-new.xml" Upload
