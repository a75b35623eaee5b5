#!/usr/bin/env bash
# Requests per second through lighttpd, measured with wrk, for a small Download and a
# 100-file listing, served three ways in the same session:
#   - NorvoTransferWS as a CGI program (mod_cgi, one process per request);
#   - NorvoTransferWS as a FastCGI server (mod_fastcgi, PROCS processes);
#   - a minimal static C FastCGI program that writes a fixed answer (same PROCS).
# Budgets: FastCGI at least 10 times the CGI program, and at least 0.8 times the minimal
# FastCGI program on the small Download.
# Usage: bash bench/fastcgi_rps.sh [build-dir]   (builds NorvoTransferWS if missing)
#   DURATION  seconds per wrk run (default 2)   ROUNDS  alternating rounds (default 5)
#   CONNECTIONS  wrk connections (default 8)
#   PROCS     FastCGI processes (default 2)
set -euo pipefail

# shellcheck source=lib/executable.sh
source "$(dirname "$0")/lib/executable.sh"
# shellcheck source=lib/small_requests.sh
source "$(dirname "$0")/lib/small_requests.sh"
duration=${DURATION:-2}
rounds=${ROUNDS:-5}
connections=${CONNECTIONS:-8}
procs=${PROCS:-2}
command -v wrk >/dev/null || { echo "wrk is not installed: bash scripts/install-deps.sh" >&2; exit 1; }

work=$(mktemp -d /tmp/norvo-fastcgi-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
# The linker's note about libfcgi's unused host-name lookup is not for this program.
cc -O2 -static -o "$work/fixed-fastcgi" "$root/bench/fastcgi_fixed_answer.c" -lfcgi 2>/dev/null

small_requests "$work"
lua() {  # $1: body file, $2: operation
  cat <<LUA
wrk.method = "POST"
wrk.body = io.open("$1"):read("*a")
wrk.headers["Content-Type"] = "text/xml"
wrk.headers["SOAPAction"] = '"urn:NorvoTransferIntf-INorvoTransfer#$2"'
LUA
}
lua "$work/download-small.xml" Download >"$work/download.lua"
lua "$work/listing.xml" AvailableFiles >"$work/listing.lua"

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The three set-ups run side by side, each under its own lighttpd, and are measured in
# alternating rounds, so that load from elsewhere on the machine falls on all of them.
declare -A port
servers=()
start() {  # name exe [--fastcgi]
  local name=$1 exe=$2
  shift 2
  port[$name]=$(free_port)
  bash "$root/scripts/lighttpd-conf.sh" --exe "$exe" --data "$work/data" --port "${port[$name]}" \
    --dir "$work/$name" --errorlog "$work/$name/error.log" --procs "$procs" "$@"
  lighttpd -D -f "$work/$name/lighttpd.conf" &
  servers+=($!)
  for _ in $(seq 1 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/${port[$name]}") 2>/dev/null && return
    sleep 0.05
  done
  echo "lighttpd did not start for $name" >&2
  exit 1
}
cleanup() {
  local pid
  for pid in ${servers[@]+"${servers[@]}"}; do kill "$pid" 2>/dev/null || true; done
  for pid in ${servers[@]+"${servers[@]}"}; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# rps NAME SCRIPT SECONDS: requests per second of one wrk run; fails on error answers
rps() {
  local out
  out=$(wrk -t2 -c"$connections" -d"${3}s" -s "$2" "http://127.0.0.1:${port[$1]}/soap/INorvoTransfer")
  if grep -q "Non-2xx" <<<"$out"; then
    echo "error answers from $1: $out" >&2
    exit 1
  fi
  awk '/^Requests\/sec:/ {print $2}' <<<"$out"
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

start cgi "$exe"
start fastcgi "$exe" --fastcgi
start fixed "$work/fixed-fastcgi" --fastcgi
declare -A runs result
for name in cgi fastcgi fixed; do rps "$name" "$work/download.lua" 1 >/dev/null; done  # warm-up
for ((round = 0; round < rounds; ++round)); do
  for request in download listing; do
    for name in cgi fastcgi fixed; do
      runs[$name,$request]+="$(rps "$name" "$work/$request.lua" "$duration") "
    done
  done
done
for key in "${!runs[@]}"; do result[$key]=$(tr ' ' '\n' <<<"${runs[$key]}" | grep . | median); done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }
echo "== Requests per second through lighttpd (wrk, $connections connections, median of $rounds alternating ${duration}s runs; FastCGI: $procs processes)"
for request in download listing; do
  printf '  %-9s CGI %8.0f   FastCGI %8.0f   minimal C FastCGI %8.0f\n' "$request" \
    "${result[cgi,$request]}" "${result[fastcgi,$request]}" "${result[fixed,$request]}"
  printf '            FastCGI / CGI %s (budget >= 10), FastCGI / minimal C FastCGI %s (budget >= 0.8)\n' \
    "$(ratio "${result[fastcgi,$request]}" "${result[cgi,$request]}")" \
    "$(ratio "${result[fastcgi,$request]}" "${result[fixed,$request]}")"
done
