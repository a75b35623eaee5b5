#!/usr/bin/env bash
# Peak memory and wall time of the executable on requests built to hurt it: bodies that are
# not XML, truncated ones, DOCTYPEs, deep nesting, masses of attributes, declarations and
# references, invalid UTF-8, false content lengths and odd multipart bodies. A small
# Download and a normal 6 MiB Upload give the scale. The inputs are generated in a
# temporary folder; each case runs RUNS times (default 3) through bench/soap_measure.c,
# which reads the child's peak RSS from wait4.
# Prints per case: body size, peak RSS (largest of the runs) and its ratio to the body,
# median wall time, the status line of the answer and the start of its fault string, if
# any.
# Usage: bash bench/hostile_peaks.sh [build-dir]   (builds NorvoTransferWS if missing)
set -euo pipefail

# shellcheck source=lib/executable.sh
source "$(dirname "$0")/lib/executable.sh"
runs=${RUNS:-3}

work=$(mktemp -d /tmp/norvo-hostile-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/data" "$work/in" "$work/tmp"
cc -O2 -o "$work/measure" "$root/bench/soap_measure.c"
printf 'abc' >"$work/data/d.bin"
printf 'NEVER-SENT\n' >"$work/data/secret.txt"

# ---- text builders (coreutils only)
# `yes` ends on SIGPIPE when head has enough, which is no failure here.
lines() { { yes -- "$1" || true; } | head -n "$2"; }             # $2 lines of $1
repeat() { lines "$1" "$2" | tr -d '\n'; }                       # $1 repeated $2 times
attributes() { seq 0 $(($2 - 1)) | sed "s/.*/ $1&=\"v\"/" | tr -d '\n'; }
ns='xmlns:NS1="urn:NorvoTransferIntf-INorvoTransfer"'
head_open='<?xml version="1.0"?>
<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/">'
envelope() { printf '%s\n%s<SOAP-ENV:Body>\n%s\n</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n' "$head_open" "${2:-}" "$1"; }
download() { envelope "<NS1:Download $ns>${1:-}<Arq${2:-}>d.bin</Arq></NS1:Download>"; }
nest() { repeat '<a>' "$1"; repeat '</a>' "$1"; }
in=$work/in
N=100000

# ---- inputs: name|content type|content length (empty: the file's size)
cases=()
add() { cases+=("$1|${2:-text/xml}|${3:-}"); }

download >"$in/small-download"; add small-download
head -c 6291456 /dev/zero | base64 -w 76 | sed 's/$/\r/' >"$work/b64"
{ printf '%s\n<SOAP-ENV:Body><NS1:Upload %s><Arq>up.bin</Arq><Data xsi:type="xsd:base64Binary">' "$head_open" "$ns"
  cat "$work/b64"; printf '</Data></NS1:Upload></SOAP-ENV:Body></SOAP-ENV:Envelope>'; } >"$in/upload-6MiB"
add upload-6MiB

: >"$in/empty"; add empty
head -c 1048576 /dev/urandom >"$in/garbage-1MiB"; add garbage-1MiB
printf '<?xml version="1.0"?>' >"$in/declaration-only"; add declaration-only
head -c $(($(stat -c %s "$in/upload-6MiB") / 2)) "$in/upload-6MiB" >"$in/upload-cut-in-base64"
add upload-cut-in-base64

{ printf '%s\n' '<?xml version="1.0"?>'
  printf '<!DOCTYPE l [<!ENTITY l0 "lol">'
  for i in 1 2 3 4 5 6 7 8 9; do printf '<!ENTITY l%d "%s">' $i "$(repeat "&l$((i - 1));" 10)"; done
  printf ']>\n'; envelope "<NS1:Download $ns><Arq>&l9;</Arq></NS1:Download>" | tail -n +2; } >"$in/billion-laughs"
add billion-laughs
{ printf '%s\n' '<?xml version="1.0"?>'
  printf '<!DOCTYPE e [<!ENTITY x SYSTEM "file://%s/data/secret.txt">]>\n' "$work"
  envelope "<NS1:Download $ns><Arq>&x;</Arq></NS1:Download>" | tail -n +2; } >"$in/external-entity"
add external-entity

envelope "$(nest $N)" >"$in/deep-in-body"; add deep-in-body
download "$(nest $N)" >"$in/deep-in-operation"; add deep-in-operation
envelope "<NS1:Download $ns><Arq>$(nest $N)</Arq></NS1:Download>" >"$in/deep-in-argument"
add deep-in-argument
download "" "$(attributes a $N)" >"$in/attributes-100k"; add attributes-100k
download "" "$(attributes xmlns:p $N)" >"$in/namespaces-100k"; add namespaces-100k

{ head -c 3000000 "$in/upload-6MiB"; printf '\xff'; tail -c +3000001 "$in/upload-6MiB"; } >"$in/invalid-utf8-in-base64"
add invalid-utf8-in-base64

{ download; repeat ' ' 800; } >"$in/claims-10GB-sends-1KB"; add claims-10GB-sends-1KB text/xml 10737418240
cp "$in/small-download" "$in/negative-length"; add negative-length text/xml -5

mp='multipart/related; type="text/xml"; boundary=B'
root_part() { printf -- '--B\r\nContent-Type: text/xml\r\n\r\n'; download; }
{ root_part; } >"$in/mp-no-closing"; add mp-no-closing "$mp"
printf -- '--B--\r\n' >"$in/mp-no-parts"; add mp-no-parts "$mp"
{ head -c 52428800 /dev/zero | tr '\0' x; printf '\r\n'; root_part; printf '\r\n--B--'; } >"$in/mp-preamble-50MiB"
add mp-preamble-50MiB "$mp"
{ printf -- '--B\r\n'; lines a 10485760; } >"$in/mp-root-10M-header-lines"; add mp-root-10M-header-lines "$mp"
{ root_part; printf -- '\r\n--B\r\n'; lines a:b 5242880; } >"$in/mp-attachment-5M-header-lines"
add mp-attachment-5M-header-lines "$mp"
{ root_part; awk 'BEGIN {for (i = 0; i < 20000; ++i) printf "\r\n--B\r\nContent-ID: <p%d>\r\n\r\nx", i}'
  printf '\r\n--B--'; } >"$in/mp-20000-parts"
add mp-20000-parts "$mp"

envelope "<NS1:Upload $ns><Arq>up.bin</Arq><Data xsi:type=\"SOAP-ENC:Array\">$(repeat '<i href="#none">65</i>' $N)</Data></NS1:Upload>$(repeat '<s id="z"/>' $N)" >"$in/hrefs-100k-in-array"
add hrefs-100k-in-array
{ printf '%s\n<SOAP-ENV:Header>%s</SOAP-ENV:Header>%s' "$head_open" "$(repeat '<h href="#none"/>' $N)" "$(repeat '<s id="z"/>' $N)"
  printf '<SOAP-ENV:Body><NS1:Download %s><Arq>d.bin</Arq></NS1:Download></SOAP-ENV:Body></SOAP-ENV:Envelope>' "$ns"; } >"$in/hrefs-100k-in-header"
add hrefs-100k-in-header

# A million small elements: as the items of a byte array (taken while parsing), and as
# plain elements beside the operation (kept in the tree).
M=1000000
envelope "<NS1:Upload $ns><Arq>up.bin</Arq><Data xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:byte[$M]\">$(repeat '<item>65</item>' $M)</Data></NS1:Upload>" >"$in/items-1M-in-array"
add items-1M-in-array
envelope "<NS1:Download $ns><Arq>d.bin</Arq></NS1:Download>$(repeat '<e>1</e>' $M)" >"$in/elements-1M-beside"
add elements-1M-beside

# ---- runs
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
printf '%-30s %11s %10s %7s %9s  %s\n' case "body bytes" "peak KiB" "x body" "wall ms" answer
for entry in "${cases[@]}"; do
  IFS='|' read -r name type length <<<"$entry"
  file=$in/$name
  [[ -n $length ]] || length=$(stat -c %s "$file")
  vars=(REQUEST_METHOD=POST PATH_INFO=/soap/INorvoTransfer SERVER_PROTOCOL=HTTP/1.1
        "CONTENT_TYPE=$type" "CONTENT_LENGTH=$length" "TMPDIR=$work/tmp")
  results=$(cd "$work/data" && "$work/measure" "$runs" "$file" "${vars[@]}" -- "$exe")
  awk '$4 != 0 {print "non-zero exit:", $0; exit 1}' <<<"$results"
  rss=$(awk '{print $2}' <<<"$results" | sort -n | tail -1)
  ms=$(awk '{print $1 * 1000}' <<<"$results" | median)
  answer=$(cd "$work/data" && env -i "${vars[@]}" "$exe" <"$file" |
    awk 'NR == 1 {sub(/\r$/, ""); s = $0} /<faultstring>/ {sub(/.*<faultstring>/, ""); f = " " substr($0, 1, 40)} END {print s f}')
  size=$(stat -c %s "$file")
  ratio=$(awk -v r="$rss" -v b="$size" 'BEGIN {if (b > 0) printf "%.1f", r * 1024 / b; else print "-"}')
  printf '%-30s %11d %10d %7s %9.1f  %s\n' "$name" "$size" "$rss" "$ratio" "$ms" "$answer"
  rm -f "$work/data/up.bin"
done
