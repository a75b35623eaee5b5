#!/usr/bin/env bash
# Whole-process benchmark of the small CGI requests, each against a static C baseline run
# in alternating rounds of the same session:
#   - a small Download, a fault (missing file) and a binding failure (unknown SOAPAction)
#     against a program that reads the body and writes a fixed answer;
#   - a listing of a 100-file folder against a program that also reads the folder and
#     stats every entry.
# Prints the median wall time per process and the ratio (budgets: 1.10 for the small
# requests, 1.20 for the listing).
# Usage: bash bench/cgi_small.sh [build-dir]   (builds NorvoTransferWS if missing)
#   RUNS  processes per request kind and program (default 400)
set -euo pipefail

# shellcheck source=lib/executable.sh
source "$(dirname "$0")/lib/executable.sh"
# shellcheck source=lib/small_requests.sh
source "$(dirname "$0")/lib/small_requests.sh"
runs=${RUNS:-400}

work=$(mktemp -d /tmp/norvo-cgi-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/measure" "$root/bench/soap_measure.c"
cc -O2 -static -o "$work/fixed" "$root/bench/soap_fixed_answer.c"
cc -O2 -static -o "$work/listing" "$root/bench/listing_fixed_answer.c"

small_requests "$work"

measure() {  # RUNS INPUT ACTION -- PROGRAM: wall seconds of each run
  local runs=$1 input=$2 action=$3
  shift 4
  (cd "$work/data" && "$work/measure" "$runs" "$input" REQUEST_METHOD=POST \
    PATH_INFO=/soap/INorvoTransfer SERVER_PROTOCOL=HTTP/1.1 CONTENT_TYPE=text/xml \
    "CONTENT_LENGTH=$(stat -c %s "$input")" "HTTP_SOAPACTION=$action" LISTING_FOLDER=listed \
    -- "$@") | awk '$4 != 0 {print "non-zero exit" > "/dev/stderr"; exit 1} {print $1}'
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

echo "== CGI requests: median wall time per process, $runs runs each, alternating rounds"
compare() {  # name input action baseline budget
  local ours="" base="" round
  for ((round = 0; round < 20; ++round)); do
    ours+=$(measure $((runs / 20)) "$2" "$3" -- "$exe")$'\n'
    base+=$(measure $((runs / 20)) "$2" "$3" -- "$4")$'\n'
  done
  ours=$(grep . <<<"$ours" | median)
  base=$(grep . <<<"$base" | median)
  printf '  %-18s %7.3f ms, baseline %7.3f ms, ratio %s (budget %s)\n' "$1" \
    "$(awk -v s="$ours" 'BEGIN{print s*1000}')" "$(awk -v s="$base" 'BEGIN{print s*1000}')" \
    "$(awk -v a="$ours" -v b="$base" 'BEGIN{printf "%.2f", a/b}')" "$5"
}
small_action='"urn:NorvoTransferIntf-INorvoTransfer#Download"'
compare "Download 3 B" "$work/download-small.xml" "$small_action" "$work/fixed" 1.10
compare "fault" "$work/download-missing.xml" "$small_action" "$work/fixed" 1.10
compare "binding failure" "$work/download-small.xml" "urn:unknown" "$work/fixed" 1.10
compare "listing 100 files" "$work/listing.xml" \
  '"urn:NorvoTransferIntf-INorvoTransfer#AvailableFiles"' "$work/listing" 1.20
