#!/usr/bin/env bash
# End to end on Windows: lighttpd serves NorvoTransferWS.exe through mod_cgi, its CGI entry
# running the program under wine, and PHP's SoapClient reads the served WSDL and calls
# AvailableFiles, Download, Upload and a Download that faults.
#   php_wine_test.sh NorvoTransferWS.exe
# Needs NORVO_WINEPREFIX (a prefix with its wineserver running: scripts/test-windows.sh
# makes it). Exit code 0 when every check passed.
set -euo pipefail
case "${1:-}" in ""|-h|--help) sed -n '2,7s/^# \{0,1\}//p' "$0"; [[ -n ${1:-} ]]; exit ;; esac
exe=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "php_wine_test: $*" >&2; exit 1; }
[[ -n ${NORVO_WINEPREFIX:-} && -d $NORVO_WINEPREFIX ]] || fail "NORVO_WINEPREFIX names no wine prefix"
for p in /usr/sbin/lighttpd php curl python3; do command -v "$p" >/dev/null || fail "$p is not installed"; done

work=$(mktemp -d "${TMPDIR:-/tmp}/norvo-e2e-wine-XXXXXX")
server=""
cleanup() {
  [[ -z $server ]] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/data" "$work/conf"
printf '\x00\xfeabc' >"$work/data/given.bin"
# The CGI entry: lighttpd runs a program, wine runs the .exe.
printf '#!/bin/sh\nexec wine %q\n' "$exe" >"$work/NorvoTransferWS"
chmod 0755 "$work/NorvoTransferWS"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
bash "$root/scripts/lighttpd-conf.sh" --exe "$work/NorvoTransferWS" --data "$work/data" --port "$port" \
  --dir "$work/conf" --errorlog "$work/conf/error.log" \
  --env WINEPREFIX="$NORVO_WINEPREFIX" --env WINEDEBUG=-all --env LANG=C.UTF-8 \
  --env WINEDLLOVERRIDES="mscoree,mshtml=" --env PATH=/usr/bin:/bin --env HOME="${HOME:-/root}" \
  || fail "lighttpd-conf.sh failed"
/usr/sbin/lighttpd -D -f "$work/conf/lighttpd.conf" >"$work/conf/output.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  kill -0 "$server" 2>/dev/null || fail "lighttpd ended: $(cat "$work/conf/output.log")"
  sleep 0.1
done

out=$(cd "$work/data" && php "$root/tests/e2e/php/transfer_client.php" "http://127.0.0.1:$port/wsdl/INorvoTransfer" 2>&1) \
  || fail "the PHP client failed: $out"
failures=0
expect() {
  grep -qF -- "$1" <<<"$out" || { echo "php_wine_test: missing in the client's output: $1" >&2; failures=$((failures + 1)); }
}
expect 'TDinRemoteFileArray AvailableFiles(string $Folder)'
expect 'base64Binary Download(string $Arq)'
expect 'void Upload(string $Arq, base64Binary $Data)'
expect '"Name": "given.bin",'
expect '"Size": 5'
expect '"download": "00fe616263"'
expect '"code": "SOAP-ENV:Server"'
expect 'missing.bin'
expect '"lastAction": "\"urn:NorvoTransferIntf-INorvoTransfer#Download\""'
[[ $(od -An -tx1 "$work/data/sent.bin" | tr -d ' \n') == 000162797465730d0aff ]] \
  || { echo "php_wine_test: sent.bin does not hold the uploaded bytes" >&2; failures=$((failures + 1)); }
((failures == 0)) || { echo "$out" >&2; cat "$work/conf/error.log" >&2 2>/dev/null || true; exit 1; }
echo "PHP SoapClient: list, download, upload and fault through lighttpd and wine passed"
