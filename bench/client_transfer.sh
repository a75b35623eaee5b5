#!/usr/bin/env bash
# Whole-process benchmark of the norvo client through lighttpd on loopback: a get and a
# put of a large file (SIZE_MIB, default 1024), each against curl moving the same bytes in
# the same run (curl posts the same request and writes the answer to a file; for put it
# sends the same envelope from a file). Reports median and best wall times, the
# throughput ratio norvo/curl and the peak RSS of both.
# Budgets: norvo's peak RSS under 16 MiB; throughput at least 0.7 times curl's.
# Usage: bash bench/client_transfer.sh [build-dir]   (builds what is missing)
set -euo pipefail

# shellcheck source=lib/executable.sh
source "$(dirname "$0")/lib/executable.sh"
client=$build/norvo
[[ -x $client ]] || cmake --build "$build" -j2 --target norvo_cli >/dev/null
size_mib=${SIZE_MIB:-1024}
runs=${RUNS:-3}
file_bytes=$((size_mib << 20))

work=$(mktemp -d /tmp/norvo-client-bench-XXXXXX)
server=""
cleanup() {
  [[ -z $server ]] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/data" "$work/out"

# A port nobody uses now; lighttpd binds it right after.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
bash "$root/scripts/lighttpd-conf.sh" --exe "$exe" --data "$work/data" --port "$port" \
  --dir "$work/conf" --errorlog "$work/error.log"
lighttpd -D -f "$work/conf/lighttpd.conf" &
server=$!
url=http://127.0.0.1:$port
for _ in $(seq 1 100); do
  curl -s -o /dev/null "$url/" && break
  sleep 0.05
done

head -c "$file_bytes" /dev/urandom >"$work/big.bin"
cp "$work/big.bin" "$work/data/big.bin"

ns='xmlns:NS1="urn:NorvoTransferIntf-INorvoTransfer"'
open='<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><SOAP-ENV:Body>'
close='</SOAP-ENV:Body></SOAP-ENV:Envelope>'
printf '%s' "$open<NS1:Download $ns><Arq xsi:type=\"xsd:string\">big.bin</Arq></NS1:Download>$close" >"$work/download.xml"
{
  printf '%s' "$open<NS1:Upload $ns><Arq xsi:type=\"xsd:string\">curl-up.bin</Arq><Data xsi:type=\"xsd:base64Binary\">"
  base64 -w 76 "$work/big.bin"
  printf '%s' "</Data></NS1:Upload>$close"
} >"$work/upload.xml"
action() { printf 'SOAPAction: "urn:NorvoTransferIntf-INorvoTransfer#%s"' "$1"; }

# timed OUTFILE COMMAND...: appends "seconds KiB" of one run to OUTFILE.
timed() {
  local out=$1
  shift
  /usr/bin/time -a -o "$out" -f '%e %M' "$@" >/dev/null
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
best() { sort -n | head -1; }
peak() { awk '{print $2}' "$1" | sort -n | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }
mbps() { awk -v b=$file_bytes -v s="$1" 'BEGIN {printf "%.0f", b/s/1e6}'; }

report() {  # title norvo-times curl-times
  local n_med n_best c_med c_best
  n_med=$(awk '{print $1}' "$2" | median); n_best=$(awk '{print $1}' "$2" | best)
  c_med=$(awk '{print $1}' "$3" | median); c_best=$(awk '{print $1}' "$3" | best)
  echo "== $1 of $size_mib MiB ($runs runs each, alternating; median / best)"
  echo "  norvo: $n_med / $n_best s = $(mbps "$n_med") / $(mbps "$n_best") MB/s of file bytes, peak RSS $(( $(peak "$2") / 1024 )) MiB"
  echo "  curl:  $c_med / $c_best s, peak RSS $(( $(peak "$3") / 1024 )) MiB"
  echo "  throughput norvo/curl: $(ratio "$c_med" "$n_med") / $(ratio "$c_best" "$n_best")  (budget >= 0.7; RSS budget < 16 MiB)"
}

for _ in $(seq 1 "$runs"); do
  rm -f "$work/out/big.bin"
  timed "$work/get-norvo" "$client" get --quiet "$url" big.bin "$work/out/big.bin"
  timed "$work/get-curl" curl -sS -o "$work/out/answer.xml" -H "$(action Download)" \
    -H 'Content-Type: text/xml; charset=utf-8' --data-binary "@$work/download.xml" "$url/soap/INorvoTransfer"
done
cmp "$work/big.bin" "$work/out/big.bin"
report "get" "$work/get-norvo" "$work/get-curl"

for _ in $(seq 1 "$runs"); do
  timed "$work/put-norvo" "$client" put --quiet "$url" "$work/big.bin" norvo-up.bin
  timed "$work/put-curl" curl -sS -o /dev/null -X POST -T "$work/upload.xml" -H "$(action Upload)" \
    -H 'Content-Type: text/xml; charset=utf-8' "$url/soap/INorvoTransfer"
done
cmp "$work/big.bin" "$work/data/norvo-up.bin"
report "put" "$work/put-norvo" "$work/put-curl"
