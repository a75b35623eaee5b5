#!/usr/bin/env bash
# Memory of the Windows program under wine: the peak resident size of the wine process that
# runs NorvoTransferWS.exe for a Download and an Upload of a large file (SIZE_MIB, default
# 256), against the same process answering the service page (wine's own baseline, which is
# not ours). The budget: Download within 16 MiB and Upload within 32 MiB above that idle
# process.
#   bash bench/windows_memory.sh            (builds build-windows/NorvoTransferWS.exe if missing)
# Runs per case: RUNS (default 3); the highest peak of the runs counts.
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,8s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$root/build-windows/NorvoTransferWS.exe
[[ -f $exe ]] || bash "$root/scripts/build-windows.sh" NorvoTransferWS >/dev/null
size_mib=${SIZE_MIB:-256}
runs=${RUNS:-3}
# shellcheck source=lib/small_requests.sh
source "$root/bench/lib/small_requests.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/norvo-win-bench-XXXXXX")
prefix=$work/prefix
mkdir -p "$prefix" "$work/data"
wine_env=(WINEPREFIX="$prefix" WINEDEBUG=-all LANG=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml=" HOME="$work"
          PATH=/usr/bin:/bin)
stop() {
  env "${wine_env[@]}" wineserver -k 2>/dev/null || true
  env "${wine_env[@]}" wineserver -w 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT
env "${wine_env[@]}" wineserver -p
env "${wine_env[@]}" wineboot -i >/dev/null 2>&1
cc -O2 -o "$work/measure" "$root/bench/soap_measure.c"

head -c $((size_mib << 20)) /dev/urandom >"$work/data/big.bin"
envelope "<NS1:Download $ns><Arq>big.bin</Arq></NS1:Download>" >"$work/download.xml"
{
  printf '%s' '<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><SOAP-ENV:Body>'
  printf '%s' "<NS1:Upload $ns><Arq>uploaded.bin</Arq><Data xsi:type=\"xsd:base64Binary\">"
  base64 -w 76 "$work/data/big.bin"
  printf '%s' '</Data></NS1:Upload></SOAP-ENV:Body></SOAP-ENV:Envelope>'
} >"$work/upload.xml"

# run METHOD PATH INPUT: one line per run, "seconds maxrss_kib output_bytes exit_status".
run() {
  local length=0
  [[ $3 != - ]] && length=$(stat -c %s "$3")
  (cd "$work/data" && "$work/measure" "$runs" "$3" "${wine_env[@]}" REQUEST_METHOD="$1" PATH_INFO="$2" \
    SERVER_PROTOCOL=HTTP/1.1 CONTENT_TYPE=text/xml CONTENT_LENGTH="$length" HTTP_SOAPACTION= \
    -- /usr/bin/wine "$exe")
}
peak() { awk '$4 != 0 {print "non-zero exit: " $0 > "/dev/stderr"; exit 1} {if ($2 > m) m = $2} END {print m}'; }
fastest() { awk 'NR == 1 || $1 < m {m = $1} END {print m}'; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

idle_runs=$(run GET / -)
download_runs=$(run POST /soap/INorvoTransfer "$work/download.xml")
upload_runs=$(run POST /soap/INorvoTransfer "$work/upload.xml")
cmp -s "$work/data/big.bin" "$work/data/uploaded.bin" || { echo "windows_memory.sh: the uploaded file differs" >&2; exit 1; }
idle=$(peak <<<"$idle_runs"); download=$(peak <<<"$download_runs"); upload=$(peak <<<"$upload_runs")
download_out=$(awk '{print $3; exit}' <<<"$download_runs")
echo "== NorvoTransferWS.exe under wine, $size_mib MiB, $runs runs each (peak RSS of the wine process)"
echo "  idle (service page): $(mib "$idle") MiB, fastest $(fastest <<<"$idle_runs") s"
echo "  Download: $(mib "$download") MiB = idle + $(mib $((download - idle))) MiB (budget 16), fastest $(fastest <<<"$download_runs") s, $download_out bytes out"
echo "  Upload:   $(mib "$upload") MiB = idle + $(mib $((upload - idle))) MiB (budget 32), fastest $(fastest <<<"$upload_runs") s"
status=0
((download - idle <= 16 * 1024)) || { echo "  Download is over its budget"; status=1; }
((upload - idle <= 32 * 1024)) || { echo "  Upload is over its budget"; status=1; }
exit $status
