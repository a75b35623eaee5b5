#!/usr/bin/env bash
# Writes src/hot_symbols.txt, the functions the small CGI requests run and the data they use,
# in order of first use, then what a FastCGI server's small requests add: the release link
# places them first and together (see CMakeLists.txt), so such a request faults in a few
# 64 KiB chunks of code instead of most of the program, and writes to fewer pages of its data.
# Runs the built program under valgrind (lackey, which logs the start of every block of code
# run and every load and store) on, in this order: a small Download, a Download of a missing
# file, a binding failure (unknown SOAPAction), a 100-file listing, a GET of the WSDL and of
# the service page; then the program as a FastCGI server answering two small Downloads. Each
# address is named by the program's symbol table; gdb, when installed, tells which variants
# of the string functions this machine's CPU runs.
# Re-run it after changes that add or rename functions on these paths; names the program no
# longer has are skipped by the link, so a stale list only costs speed.
# Usage: bash scripts/hot-symbols.sh [build-dir]   (default build/; builds NorvoTransferWS)
#   OUT  file to write (default src/hot_symbols.txt)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
out=${OUT:-$root/src/hot_symbols.txt}
exe=$build/NorvoTransferWS

for tool in valgrind nm spawn-fcgi cgi-fcgi; do
  command -v "$tool" >/dev/null || { echo "hot-symbols: $tool is not installed" >&2; exit 1; }
done
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j2 --target NorvoTransferWS >/dev/null

# shellcheck source=../bench/lib/small_requests.sh
source "$root/bench/lib/small_requests.sh"
work=$(mktemp -d /tmp/norvo-hot-symbols-XXXXXX)
trap 'rm -rf "$work"' EXIT
small_requests "$work"
action='"urn:NorvoTransferIntf-INorvoTransfer#'

run=0
trace() {  # METHOD PATH INPUT SOAPACTION: appends what one request runs and reads or writes
  run=$((run + 1))
  (cd "$work/data" && env -i REQUEST_METHOD="$1" PATH_INFO="$2" SERVER_PROTOCOL=HTTP/1.1 \
    SERVER_NAME=localhost SERVER_PORT=80 SCRIPT_NAME=/cgi-bin/NorvoTransferWS \
    CONTENT_TYPE=text/xml CONTENT_LENGTH="$(stat -c %s "$3")" HTTP_SOAPACTION="$4" \
    valgrind --tool=lackey --trace-superblocks=yes --trace-mem=yes --vex-guest-chase=no \
    --log-file="$work/trace$run" "$exe" <"$3" >"$work/answer$run")
  grep -q '^Status: \|^Content' "$work/answer$run" ||
    { echo "hot-symbols: request $run ($1 $2) gave no answer" >&2; exit 1; }
  # Code: "C address" at the start of each block; data: "D address" of each load or store.
  sed -n -e 's/^SB /C /p' -e 's/^ [LSM] \([0-9a-f]*\),.*/D \1/p' "$work/trace$run" >>"$work/uses"
  rm "$work/trace$run"
}
: >"$work/uses"
trace POST /soap/INorvoTransfer "$work/download-small.xml" "${action}Download\""
trace POST /soap/INorvoTransfer "$work/download-missing.xml" "${action}Download\""
trace POST /soap/INorvoTransfer "$work/download-small.xml" "urn:unknown"
trace POST /soap/INorvoTransfer "$work/listing.xml" "${action}AvailableFiles\""
trace GET /wsdl/INorvoTransfer /dev/null ""
trace GET / /dev/null ""

# Then what the program runs besides as a FastCGI server (libfcgi, the request loop, the
# parser kept between requests): one process serving two small Downloads, the second in
# the state every later request finds. Traced last, so the CGI requests' order stays.
trace_fastcgi() {
  local sock=$work/fastcgi.sock server i
  (cd "$work/data" && exec spawn-fcgi -s "$sock" -n -- "$(command -v valgrind)" --tool=lackey \
    --trace-superblocks=yes --trace-mem=yes --vex-guest-chase=no --log-file="$work/trace-fastcgi" \
    "$exe" >/dev/null 2>&1) &
  server=$!
  for _ in $(seq 1 300); do [[ -S $sock ]] && break; sleep 0.1; done
  for i in 1 2; do
    (cd "$work/data" && env -i REQUEST_METHOD=POST PATH_INFO=/soap/INorvoTransfer \
      SERVER_PROTOCOL=HTTP/1.1 SERVER_NAME=localhost SERVER_PORT=80 \
      SCRIPT_NAME=/cgi-bin/NorvoTransferWS CONTENT_TYPE=text/xml \
      CONTENT_LENGTH="$(stat -c %s "$work/download-small.xml")" \
      HTTP_SOAPACTION="${action}Download\"" \
      cgi-fcgi -bind -connect "$sock" <"$work/download-small.xml" >"$work/answer-fastcgi$i")
    grep -q '^Status: ' "$work/answer-fastcgi$i" ||
      { echo "hot-symbols: FastCGI request $i gave no answer" >&2; kill "$server"; exit 1; }
  done
  # An idle server ends at once on SIGTERM.
  kill -TERM "$server"
  wait "$server" || true
  sed -n -e 's/^SB /C /p' -e 's/^ [LSM] \([0-9a-f]*\),.*/D \1/p' "$work/trace-fastcgi" >>"$work/uses"
  rm "$work/trace-fastcgi"
}
trace_fastcgi

# The program's symbols by address, mangled (the link matches these names): "C" for code,
# "D" for data (with its size).
nm -n -S --no-demangle --defined-only "$exe" | awk '
  NF == 3 && $2 ~ /^[TtWwi]$/ { print "C", $1, 0, $3 }
  NF == 4 && $3 ~ /^[TtWwi]$/ { print "C", $1, $2, $4 }
  NF == 4 && $3 ~ /^[dDbBrRvV]$/ { print "D", $1, $2, $4 }' >"$work/symbols"

# The string-function variants this machine's CPU runs: the stubs' slots, read at main.
chosen=""
if command -v gdb >/dev/null; then
  slots=()
  for slot in $(readelf -rW "$exe" | awk '$3 == "R_X86_64_IRELATIVE" {print $1}'); do
    slots+=(-ex "x/a 0x$slot")
  done
  chosen=$(gdb -batch -nx -ex 'set startup-with-shell off' -ex 'break main' -ex run \
    "${slots[@]}" "$exe" </dev/null 2>/dev/null | sed -n 's/^0x[0-9a-f]*:.*<\([^+>]*\)>$/\1/p' |
    tr '\n' ' ')
fi

# A block is named by the nearest code symbol at or below its address, a load or store by
# the data symbol that holds it; each symbol is listed once, at its first use (the link
# orders code and data each in its own part of the program). Two things differ on the real
# machine:
# - valgrind's CPU lacks some instruction sets, so glibc's string functions run in other
#   variants: for a family seen (__memmove_avx_unaligned_erms), the variant this machine
#   runs (__memmove_evex_unaligned_erms) takes its place and the others, for other CPUs,
#   come after the rest (without gdb, all come in its place);
# - valgrind gives the program no vDSO, whose set-up (start-up looks up the vDSO's clock
#   functions) is listed after the function that does it.
vdso_setup="_dl_new_object _dl_add_to_namespace_list _dl_setup_hash _dl_lookup_symbol_x"
vdso_setup+=" do_lookup_x check_match _dl_name_match_p"
{
  echo "# What the small requests run and use, first used first (scripts/hot-symbols.sh)."
  isa='^(sse2|ssse3|sse4_1|sse4_2|sse42|sse41|avx|avx2|avx512|evex|evex512|erms|fma|fma4|c)$'
  awk -v isa="$isa" -v vdso_setup="$vdso_setup" -v chosen="$chosen" '
    function family(name,   n, part, i, prefix) {
      if (name !~ /^__/) return ""
      n = split(substr(name, 3), part, "_")
      prefix = "__" part[1]
      for (i = 2; i <= n; ++i) {
        if (part[i] ~ isa) return prefix
        prefix = prefix "_" part[i]
      }
      return ""
    }
    function hex(text,   i, v) {
      v = 0
      for (i = 1; i <= length(text); ++i)
        v = v * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
      return v
    }
    # Index of the last symbol of kind k at or below address a, 0 if none.
    function below(k, a,   lo, hi, mid, hit) {
      lo = 1; hi = count[k]; hit = 0
      while (lo <= hi) {
        mid = int((lo + hi) / 2)
        if (addr[k, mid] <= a) { hit = mid; lo = mid + 1 } else hi = mid - 1
      }
      return hit
    }
    BEGIN {
      n_chosen = split(chosen, list, " ")
      for (i = 1; i <= n_chosen; ++i) runs[list[i]] = 1
    }
    # Prints a name now, or at the end when it is a variant that this machine does not run.
    function place(name) {
      if (n_chosen && family(name) != "" && !(name in runs)) later[++n_later] = name
      else print name
    }
    # Sorts names[1..n] (a few dozen variants): the list must not depend on the last layout.
    function sort(names, n,   i, j, t) {
      for (i = 2; i <= n; ++i)
        for (j = i; j > 1 && names[j - 1] > names[j]; --j) {
          t = names[j]; names[j] = names[j - 1]; names[j - 1] = t
        }
    }
    FNR == NR {
      k = $1; a = hex(tolower($2))
      if (count[k] && addr[k, count[k]] == a) { names[k, count[k]] = names[k, count[k]] "\n" $4 }
      else { i = ++count[k]; addr[k, i] = a; size[k, i] = hex(tolower($3)); names[k, i] = $4 }
      if (k == "C") all[++total] = $4
      next
    }
    {
      k = $1; a = hex($2); hit = below(k, a)
      if (!hit || (k == "D" && a >= addr[k, hit] + size[k, hit]) || seen[k, hit]++) next
      if (k == "D") { print names[k, hit]; next }
      n = split(names[k, hit], list, "\n")
      for (i = 1; i <= n; ++i) {
        place(list[i])
        if (list[i] == "_dl_non_dynamic_init") {
          m = split(vdso_setup, setup, " ")
          for (j = 1; j <= m; ++j) print setup[j]
        }
        f = family(list[i])
        if (f == "" || done[f]++) continue
        m = 0
        for (j = 1; j <= total; ++j)
          if (index(all[j], f "_") == 1 && family(all[j]) == f) members[++m] = all[j]
        sort(members, m)
        for (j = 1; j <= m; ++j) place(members[j])
      }
    }
    END { sort(later, n_later); for (i = 1; i <= n_later; ++i) print later[i] }' "$work/symbols" "$work/uses" |
    awk '!printed[$0]++'
} >"$out.new"
mv "$out.new" "$out"
echo "hot-symbols: $(grep -vc '^#' "$out") names written to $out"
