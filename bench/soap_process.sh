#!/usr/bin/env bash
# Whole-process benchmarks of the SOAP endpoint, each against a baseline run in the same
# session on the same machine:
#   - Download of a large file (SIZE_MIB, default 256) into a pipe: peak RSS against the
#     file size, throughput against `cat` and `base64 -w 76` of the same file;
#   - Upload of the same file, with plain line feeds and with line breaks as a Download
#     response writes them: peak RSS against the file size, throughput;
#   - a small Download, a fault and a binding failure: wall time per process against a
#     static C program that reads the body and writes a fixed answer.
# Usage: bash bench/soap_process.sh [build-dir]   (builds NorvoTransferWS if missing)
set -euo pipefail

# shellcheck source=lib/executable.sh
source "$(dirname "$0")/lib/executable.sh"
size_mib=${SIZE_MIB:-256}
big_runs=${BIG_RUNS:-5}
small_runs=${SMALL_RUNS:-200}

work=$(mktemp -d /tmp/norvo-soap-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/data"
cc -O2 -o "$work/measure" "$root/bench/soap_measure.c"
cc -O2 -static -o "$work/fixed" "$root/bench/soap_fixed_answer.c"

envelope() {  # $1: operation element
  printf '%s' '<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><SOAP-ENV:Body>'"$1"'</SOAP-ENV:Body></SOAP-ENV:Envelope>'
}
ns='xmlns:NS1="urn:NorvoTransferIntf-INorvoTransfer"'

head -c $((size_mib << 20)) /dev/urandom >"$work/data/big.bin"
printf 'abc' >"$work/data/small.txt"
envelope "<NS1:Download $ns><Arq>big.bin</Arq></NS1:Download>" >"$work/download-big.xml"
envelope "<NS1:Download $ns><Arq>small.txt</Arq></NS1:Download>" >"$work/download-small.xml"
envelope "<NS1:Download $ns><Arq>missing.txt</Arq></NS1:Download>" >"$work/download-missing.xml"
upload_envelope() {  # $1: sed expression applied to the Base64 lines
  printf '%s' '<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><SOAP-ENV:Body>'
  printf '%s' "<NS1:Upload $ns><Arq>uploaded.bin</Arq><Data xsi:type=\"xsd:base64Binary\">"
  base64 -w 76 "$work/data/big.bin" | sed "$1"
  printf '%s' '</Data></NS1:Upload></SOAP-ENV:Body></SOAP-ENV:Envelope>'
}
upload_envelope '' >"$work/upload-big.xml"
# Line breaks as this service writes them in a Download response: CR as a reference.
upload_envelope 's/$/\&#13;/' >"$work/upload-big-cr.xml"

# measure RUNS INPUT ACTION -- PROGRAM ARGS: one line per run (seconds, KiB, bytes, status)
measure() {
  local runs=$1 input=$2 action=$3
  shift 4
  local length=0
  [[ $input != - ]] && length=$(stat -c %s "$input")
  (cd "$work/data" && "$work/measure" "$runs" "$input" REQUEST_METHOD=POST \
    PATH_INFO=/soap/INorvoTransfer SERVER_PROTOCOL=HTTP/1.1 CONTENT_TYPE=text/xml \
    "CONTENT_LENGTH=$length" "HTTP_SOAPACTION=$action" -- "$@")
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
best() { sort -n | head -1; }
column_of() { awk -v c="$1" '{print $c}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }

file_bytes=$((size_mib << 20))
gbps() { awk -v b=$file_bytes -v s="$1" 'BEGIN{printf "%.2f", b/s/1e9}'; }
# The machine is shared: medians show the usual case, the best run what the code can do.
echo "== Download of $size_mib MiB into a pipe ($big_runs runs; median / best)"
dl=$(measure "$big_runs" "$work/download-big.xml" "" -- "$exe")
awk '$4 != 0 {print "non-zero exit:", $0; exit 1}' <<<"$dl"
cat_runs=$(measure "$big_runs" - "" -- /bin/cat "$work/data/big.bin")
b64_runs=$(measure "$big_runs" - "" -- /usr/bin/base64 -w 76 "$work/data/big.bin")
dl_s=$(column_of 1 <<<"$dl" | median); dl_b=$(column_of 1 <<<"$dl" | best)
dl_rss=$(column_of 2 <<<"$dl" | sort -n | tail -1)
dl_out=$(column_of 3 <<<"$dl" | head -1)
cat_s=$(column_of 1 <<<"$cat_runs" | median); cat_b=$(column_of 1 <<<"$cat_runs" | best)
b64_s=$(column_of 1 <<<"$b64_runs" | median); b64_b=$(column_of 1 <<<"$b64_runs" | best)
echo "  NorvoTransferWS: $dl_s / $dl_b s = $(gbps "$dl_s") / $(gbps "$dl_b") GB/s of file bytes, $dl_out bytes out"
echo "  peak RSS: $((dl_rss / 1024)) MiB = $(ratio $((dl_rss * 1024)) $file_bytes) x file size"
echo "  cat: $cat_s / $cat_b s (time ratio $(ratio "$dl_s" "$cat_s") / $(ratio "$dl_b" "$cat_b"))"
echo "  base64 -w 76: $b64_s / $b64_b s (time ratio $(ratio "$dl_s" "$b64_s") / $(ratio "$dl_b" "$b64_b"))"

upload() {  # title input
  echo "== Upload of $size_mib MiB, $1 ($big_runs runs; median / best)"
  local up up_s up_b up_rss
  up=$(measure "$big_runs" "$2" "" -- "$exe")
  awk '$4 != 0 {print "non-zero exit:", $0; exit 1}' <<<"$up"
  cmp -s "$work/data/big.bin" "$work/data/uploaded.bin" || { echo "  uploaded file differs"; exit 1; }
  up_s=$(column_of 1 <<<"$up" | median); up_b=$(column_of 1 <<<"$up" | best)
  up_rss=$(column_of 2 <<<"$up" | sort -n | tail -1)
  echo "  NorvoTransferWS: $up_s / $up_b s = $(awk -v b=$file_bytes -v s=$up_s 'BEGIN{printf "%.0f", b/s/1e6}') / $(awk -v b=$file_bytes -v s=$up_b 'BEGIN{printf "%.0f", b/s/1e6}') MB/s of file bytes"
  echo "  peak RSS: $((up_rss / 1024)) MiB = $(ratio $((up_rss * 1024)) $file_bytes) x file size"
  rm -f "$work/data/uploaded.bin"
}
upload "line feeds" "$work/upload-big.xml"
upload "CR references and line feeds" "$work/upload-big-cr.xml"

echo "== Small requests: median wall time per process, ours and the static C answer run in alternating rounds"
small() {  # name input action
  local ours="" base="" round
  for ((round = 0; round < 10; ++round)); do
    ours+=$(measure $((small_runs / 10)) "$2" "$3" -- "$exe" | column_of 1)$'\n'
    base+=$(measure $((small_runs / 10)) "$2" "$3" -- "$work/fixed" | column_of 1)$'\n'
  done
  ours=$(grep . <<<"$ours" | median)
  base=$(grep . <<<"$base" | median)
  printf '  %-16s %8.3f ms, baseline %8.3f ms, ratio %s\n' "$1" \
    "$(awk -v s="$ours" 'BEGIN{print s*1000}')" "$(awk -v s="$base" 'BEGIN{print s*1000}')" \
    "$(ratio "$ours" "$base")"
}
small "Download 3 B" "$work/download-small.xml" ""
small "fault" "$work/download-missing.xml" ""
small "binding failure" "$work/download-small.xml" "urn:unknown"
