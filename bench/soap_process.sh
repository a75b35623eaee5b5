#!/usr/bin/env bash
# Whole-process benchmarks of the SOAP endpoint, each against a baseline run in the same
# session on the same machine:
#   - Download of a large file at each size of SIZES_MIB (default "256 1024"; the smallest
#     file is random, larger ones are sparse) into a pipe: peak RSS against the file size,
#     throughput against `cat` and `base64 -w 76` of the same file;
#   - Upload of the same file, with plain line feeds and with line breaks as a Download
#     response writes them, and with line feeds as the root part of a multipart/related
#     request: peak RSS against the file size, throughput;
#   - Upload of the same file sent as a multipart/related attachment that Data names by
#     cid, and a failed call whose multipart reply repeats that attachment: peak RSS and
#     throughput;
#   - a table of the peak RSS of all of them at every size, so a reader sees whether it
#     grows;
#   - a small Download, a fault and a binding failure: wall time per process against a
#     static C program that reads the body and writes a fixed answer.
# Runs per large case: BIG_RUNS (default 5) for 256 MiB or less, BIG_RUNS_LARGE (default
# 3) above. Needs free disk of about four times the largest size.
# CASES (default "download upload attachment small") picks the groups to run.
# Usage: bash bench/soap_process.sh [build-dir]   (builds NorvoTransferWS if missing)
set -euo pipefail

# shellcheck source=lib/executable.sh
source "$(dirname "$0")/lib/executable.sh"
# shellcheck source=lib/small_requests.sh
source "$(dirname "$0")/lib/small_requests.sh"
read -r -a sizes <<<"${SIZES_MIB:-256 1024}"
big_runs=${BIG_RUNS:-5}
big_runs_large=${BIG_RUNS_LARGE:-3}
small_runs=${SMALL_RUNS:-200}
cases=" ${CASES:-download upload attachment small} "
wanted() { [[ $cases == *" $1 "* ]]; }

work=$(mktemp -d /tmp/norvo-soap-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
cc -O2 -o "$work/measure" "$root/bench/soap_measure.c"
cc -O2 -static -o "$work/fixed" "$root/bench/soap_fixed_answer.c"

small_requests "$work"
envelope "<NS1:Download $ns><Arq>big.bin</Arq></NS1:Download>" >"$work/download-big.xml"
upload_envelope() {  # $1: sed expression applied to the Base64 lines
  printf '%s' '<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><SOAP-ENV:Body>'
  printf '%s' "<NS1:Upload $ns><Arq>uploaded.bin</Arq><Data xsi:type=\"xsd:base64Binary\">"
  base64 -w 76 "$work/data/big.bin" | sed "$1"
  printf '%s' '</Data></NS1:Upload></SOAP-ENV:Body></SOAP-ENV:Envelope>'
}

# measure RUNS INPUT ACTION -- PROGRAM ARGS: one line per run (seconds, KiB, bytes, status)
# The request's content type is $content_type (default text/xml).
measure() {
  local runs=$1 input=$2 action=$3
  shift 4
  local length=0
  [[ $input != - ]] && length=$(stat -c %s "$input")
  (cd "$work/data" && "$work/measure" "$runs" "$input" REQUEST_METHOD=POST \
    PATH_INFO=/soap/INorvoTransfer SERVER_PROTOCOL=HTTP/1.1 \
    "CONTENT_TYPE=${content_type:-text/xml}" "TMPDIR=$work/tmp" \
    "CONTENT_LENGTH=$length" "HTTP_SOAPACTION=$action" -- "$@")
}

# A multipart/related request: the envelope with operation element $1 as root part, then
# the file as an attachment with Content-ID <data>.
mime_boundary=NorvoBenchBoundary
multipart_request() {
  printf -- '--%s\r\nContent-Type: text/xml\r\nContent-ID: <env>\r\n\r\n' "$mime_boundary"
  envelope "$1"
  printf -- '\r\n--%s\r\nContent-Type: application/octet-stream\r\nContent-ID: <data>\r\n\r\n' "$mime_boundary"
  cat "$work/data/big.bin"
  printf -- '\r\n--%s--\r\n' "$mime_boundary"
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
best() { sort -n | head -1; }
column_of() { awk -v c="$1" '{print $c}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }
gbps() { awk -v b="$file_bytes" -v s="$1" 'BEGIN{printf "%.2f", b/s/1e9}'; }
mbps() { awk -v b="$file_bytes" -v s="$1" 'BEGIN{printf "%.0f", b/s/1e6}'; }
mib() { echo $(($1 / 1024)); }
cell() { if (($1)); then mib "$1"; else echo -; fi; }  # a group that was not run shows "-"
no_failure() { awk '$4 != 0 {print "non-zero exit:", $0; exit 1}'; }

# Peak RSS in KiB per size, for the summary: "size download upload-lf upload-cr".
peaks=()

# The machine is shared: medians show the usual case, the best run what the code can do.
download() {
  echo "== Download of $size_mib MiB into a pipe ($runs runs; median / best)"
  local dl cat_runs b64_runs dl_s dl_b dl_out cat_s cat_b b64_s b64_b
  dl=$(measure "$runs" "$work/download-big.xml" "" -- "$exe")
  no_failure <<<"$dl"
  cat_runs=$(measure "$runs" - "" -- /bin/cat "$work/data/big.bin")
  b64_runs=$(measure "$runs" - "" -- /usr/bin/base64 -w 76 "$work/data/big.bin")
  dl_s=$(column_of 1 <<<"$dl" | median); dl_b=$(column_of 1 <<<"$dl" | best)
  dl_rss=$(column_of 2 <<<"$dl" | sort -n | tail -1)
  dl_out=$(column_of 3 <<<"$dl" | head -1)
  cat_s=$(column_of 1 <<<"$cat_runs" | median); cat_b=$(column_of 1 <<<"$cat_runs" | best)
  b64_s=$(column_of 1 <<<"$b64_runs" | median); b64_b=$(column_of 1 <<<"$b64_runs" | best)
  echo "  NorvoTransferWS: $dl_s / $dl_b s = $(gbps "$dl_s") / $(gbps "$dl_b") GB/s of file bytes, $dl_out bytes out"
  echo "  peak RSS: $(mib "$dl_rss") MiB = $(ratio $((dl_rss * 1024)) "$file_bytes") x file size"
  echo "  cat: $cat_s / $cat_b s = $(gbps "$cat_s") / $(gbps "$cat_b") GB/s (time ratio $(ratio "$dl_s" "$cat_s") / $(ratio "$dl_b" "$cat_b"))"
  echo "  base64 -w 76: $b64_s / $b64_b s = $(gbps "$b64_s") / $(gbps "$b64_b") GB/s (time ratio $(ratio "$dl_s" "$b64_s") / $(ratio "$dl_b" "$b64_b"))"
}

upload() {  # title input; sets up_rss (the request's content type: $content_type)
  echo "== Upload of $size_mib MiB, $1 ($runs runs; median / best)"
  local up up_s up_b
  up=$(measure "$runs" "$2" "" -- "$exe")
  no_failure <<<"$up"
  cmp -s "$work/data/big.bin" "$work/data/uploaded.bin" || { echo "  uploaded file differs"; exit 1; }
  up_s=$(column_of 1 <<<"$up" | median); up_b=$(column_of 1 <<<"$up" | best)
  up_rss=$(column_of 2 <<<"$up" | sort -n | tail -1)
  echo "  NorvoTransferWS: $up_s / $up_b s = $(mbps "$up_s") / $(mbps "$up_b") MB/s of file bytes"
  echo "  peak RSS: $(mib "$up_rss") MiB = $(ratio $((up_rss * 1024)) "$file_bytes") x file size"
  rm -f "$work/data/uploaded.bin"
}

attachment() {  # sets at_up_rss, at_echo_rss
  local content_type="multipart/related; type=\"text/xml\"; boundary=$mime_boundary"
  local up up_s up_b echo_runs echo_s echo_out
  multipart_request "<NS1:Upload $ns><Arq>uploaded.bin</Arq><Data href=\"cid:data\"/></NS1:Upload>" \
    >"$work/upload-attachment.mime"
  echo "== Upload of $size_mib MiB from a multipart attachment ($runs runs; median / best)"
  up=$(measure "$runs" "$work/upload-attachment.mime" "" -- "$exe")
  no_failure <<<"$up"
  cmp -s "$work/data/big.bin" "$work/data/uploaded.bin" || { echo "  uploaded file differs"; exit 1; }
  [[ -z $(ls -A "$work/tmp") ]] || { echo "  attachment files left behind"; exit 1; }
  up_s=$(column_of 1 <<<"$up" | median); up_b=$(column_of 1 <<<"$up" | best)
  at_up_rss=$(column_of 2 <<<"$up" | sort -n | tail -1)
  echo "  NorvoTransferWS: $up_s / $up_b s = $(mbps "$up_s") / $(mbps "$up_b") MB/s of file bytes"
  echo "  peak RSS: $(mib "$at_up_rss") MiB = $(ratio $((at_up_rss * 1024)) "$file_bytes") x file size"
  rm -f "$work/data/uploaded.bin" "$work/upload-attachment.mime"

  # An unknown operation: the fault reply repeats the attachment.
  multipart_request "<NS1:Uploads $ns><Arq>x</Arq></NS1:Uploads>" >"$work/echo-attachment.mime"
  echo "== Fault reply repeating a $size_mib MiB attachment ($runs runs; median / best)"
  echo_runs=$(measure "$runs" "$work/echo-attachment.mime" "" -- "$exe")
  no_failure <<<"$echo_runs"
  [[ -z $(ls -A "$work/tmp") ]] || { echo "  attachment files left behind"; exit 1; }
  echo_s=$(column_of 1 <<<"$echo_runs" | median)
  at_echo_rss=$(column_of 2 <<<"$echo_runs" | sort -n | tail -1)
  echo_out=$(column_of 3 <<<"$echo_runs" | head -1)
  echo "  NorvoTransferWS: $echo_s s = $(mbps "$echo_s") MB/s of file bytes, $echo_out bytes out"
  echo "  peak RSS: $(mib "$at_echo_rss") MiB = $(ratio $((at_echo_rss * 1024)) "$file_bytes") x file size"
  rm -f "$work/echo-attachment.mime"
}

first=1
for size_mib in "${sizes[@]}"; do
  file_bytes=$((size_mib << 20))
  runs=$big_runs
  ((size_mib > 256)) && runs=$big_runs_large
  rm -f "$work/data/big.bin"
  if ((first)); then
    head -c "$file_bytes" /dev/urandom >"$work/data/big.bin"
  else
    truncate -s "$file_bytes" "$work/data/big.bin"  # sparse: reads as zeros
  fi
  first=0
  dl_rss=0 up_lf=0 up_cr=0 up_mp=0 at_up_rss=0 at_echo_rss=0
  wanted download && download
  if wanted upload; then
    upload_envelope '' >"$work/upload-big.xml"
    upload "line feeds" "$work/upload-big.xml"
    up_lf=$up_rss
    rm -f "$work/upload-big.xml"
    # Line breaks as this service writes them in a Download response: CR as a reference.
    upload_envelope 's/$/\&#13;/' >"$work/upload-big.xml"
    upload "CR references and line feeds" "$work/upload-big.xml"
    up_cr=$up_rss
    rm -f "$work/upload-big.xml"
    # The same envelope as the root part of a multipart request, Data inline.
    { printf -- '--%s\r\nContent-Type: text/xml\r\nContent-ID: <env>\r\n\r\n' "$mime_boundary"
      upload_envelope ''
      printf -- '\r\n--%s--\r\n' "$mime_boundary"; } >"$work/upload-big.mime"
    content_type="multipart/related; type=\"text/xml\"; boundary=$mime_boundary" \
      upload "line feeds, root part of a multipart request" "$work/upload-big.mime"
    up_mp=$up_rss
    rm -f "$work/upload-big.mime"
  fi
  wanted attachment && attachment
  peaks+=("$size_mib $dl_rss $up_lf $up_cr $up_mp $at_up_rss $at_echo_rss")
done
rm -f "$work/data/big.bin"

echo "== Peak RSS by file size (MiB)"
printf '  %10s %10s %14s %14s %16s %18s %18s\n' "file" "Download" "Upload (LF)" "Upload (CR)" \
  "Upload (root)" "Upload (MIME)" "MIME fault echo"
for row in "${peaks[@]}"; do
  read -r s d u c r m e <<<"$row"
  printf '  %10s %10s %14s %14s %16s %18s %18s\n' "$s MiB" "$(cell "$d")" "$(cell "$u")" \
    "$(cell "$c")" "$(cell "$r")" "$(cell "$m")" "$(cell "$e")"
done

wanted small || exit 0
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
