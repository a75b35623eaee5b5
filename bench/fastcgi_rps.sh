#!/usr/bin/env bash
# Requests per second through lighttpd, measured with wrk, for a small Download and a
# 100-file listing, served three ways in the same session:
#   - NorvoTransferWS as a CGI program (mod_cgi, one process per request);
#   - NorvoTransferWS as a FastCGI server (mod_fastcgi, PROCS processes);
#   - a minimal static C FastCGI program that writes a fixed answer (same PROCS).
# Budgets: FastCGI at least 10 times the CGI program, and at least 0.8 times the minimal
# FastCGI program on the small Download.
# Usage: bash bench/fastcgi_rps.sh [build-dir]   (builds NorvoTransferWS if missing)
#   DURATION  seconds per wrk run (default 5)   CONNECTIONS  wrk connections (default 8)
#   PROCS     FastCGI processes (default 2)
set -euo pipefail

# shellcheck source=lib/executable.sh
source "$(dirname "$0")/lib/executable.sh"
duration=${DURATION:-5}
connections=${CONNECTIONS:-8}
procs=${PROCS:-2}
command -v wrk >/dev/null || { echo "wrk is not installed: bash scripts/install-deps.sh" >&2; exit 1; }

work=$(mktemp -d /tmp/norvo-fastcgi-bench-XXXXXX)
server=""
cleanup() {
  [[ -z $server ]] || { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/data/listed"
# The linker's note about libfcgi's unused host-name lookup is not for this program.
cc -O2 -static -o "$work/fixed-fastcgi" "$root/bench/fastcgi_fixed_answer.c" -lfcgi 2>/dev/null

printf 'abc' >"$work/data/small.txt"
for i in $(seq -w 1 100); do printf 'file %s\n' "$i" >"$work/data/listed/file$i.txt"; done
envelope() {  # $1: operation element
  printf '%s' '<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><SOAP-ENV:Body>'"$1"'</SOAP-ENV:Body></SOAP-ENV:Envelope>'
}
ns='xmlns:NS1="urn:NorvoTransferIntf-INorvoTransfer"'
envelope "<NS1:Download $ns><Arq>small.txt</Arq></NS1:Download>" >"$work/download.xml"
envelope "<NS1:AvailableFiles $ns><Folder>listed/</Folder></NS1:AvailableFiles>" >"$work/listing.xml"
lua() {  # $1: body file, $2: operation
  cat <<LUA
wrk.method = "POST"
wrk.body = io.open("$1"):read("*a")
wrk.headers["Content-Type"] = "text/xml"
wrk.headers["SOAPAction"] = '"urn:NorvoTransferIntf-INorvoTransfer#$2"'
LUA
}
lua "$work/download.xml" Download >"$work/download.lua"
lua "$work/listing.xml" AvailableFiles >"$work/listing.lua"

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start EXE [--fastcgi]: lighttpd serving EXE on a free port (sets port and server)
start() {
  local exe=$1
  shift
  port=$(free_port)
  rm -rf "$work/conf"
  bash "$root/scripts/lighttpd-conf.sh" --exe "$exe" --data "$work/data" --port "$port" \
    --dir "$work/conf" --errorlog "$work/conf/error.log" --procs "$procs" "$@"
  lighttpd -D -f "$work/conf/lighttpd.conf" &
  server=$!
  for _ in $(seq 1 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  echo "lighttpd did not start" >&2
  exit 1
}
stop() {
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=""
}

# rps SCRIPT: requests per second of one wrk run; fails on error answers
rps() {
  local out
  out=$(wrk -t2 -c"$connections" -d"${duration}s" -s "$1" "http://127.0.0.1:$port/soap/INorvoTransfer")
  if grep -q "Non-2xx" <<<"$out"; then
    echo "error answers: $out" >&2
    exit 1
  fi
  awk '/^Requests\/sec:/ {print $2}' <<<"$out"
}

declare -A result
for setup in cgi fastcgi fixed; do
  case $setup in
    cgi) start "$exe" ;;
    fastcgi) start "$exe" --fastcgi ;;
    fixed) start "$work/fixed-fastcgi" --fastcgi ;;
  esac
  rps "$work/download.lua" >/dev/null  # warm-up: processes started, caches filled
  result[$setup,download]=$(rps "$work/download.lua")
  result[$setup,listing]=$(rps "$work/listing.lua")
  stop
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }
echo "== Requests per second through lighttpd (wrk, $connections connections, ${duration}s; FastCGI: $procs processes)"
for request in download listing; do
  printf '  %-9s CGI %8.0f   FastCGI %8.0f   minimal C FastCGI %8.0f\n' "$request" \
    "${result[cgi,$request]}" "${result[fastcgi,$request]}" "${result[fixed,$request]}"
  printf '            FastCGI / CGI %s (budget >= 10), FastCGI / minimal C FastCGI %s (budget >= 0.8)\n' \
    "$(ratio "${result[fastcgi,$request]}" "${result[cgi,$request]}")" \
    "$(ratio "${result[fastcgi,$request]}" "${result[fixed,$request]}")"
done
