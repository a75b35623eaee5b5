#!/usr/bin/env bash
# Renders the service-information page in headless Chromium on a running service and
# checks that every link it shows (interface details, WSDL, WS-Inspection) resolves.
# Usage: bash scripts/browser-check.sh [BASE_URL]   (default http://127.0.0.1:8080)
# Installs Debian's chromium when it is missing (large, so it is not part of the tests).
set -euo pipefail
base=${1:-http://127.0.0.1:8080}

if ! command -v chromium >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends chromium >/dev/null
fi

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
render() {
  chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" --dump-dom "$1" 2>/dev/null
}

failures=0
check() {  # url, text the answer must contain
  local body
  if ! body=$(curl -fsS "$1"); then
    echo "FAIL $1 (no answer)"; failures=$((failures + 1)); return
  fi
  if [[ $body != *"$2"* ]]; then
    echo "FAIL $1 (no \"$2\")"; failures=$((failures + 1)); return
  fi
  echo "ok   $1"
}

page=$(render "$base/")
[[ $page == *"Service Info Page"* ]] || { echo "FAIL: the rendered page has no title band"; exit 1; }
mapfile -t links < <(grep -o 'href="[^"]*"' <<<"$page" | sed 's/^href="//; s/"$//; s/&amp;/\&/g' | sort -u)
((${#links[@]})) || { echo "FAIL: the rendered page shows no links"; exit 1; }
for link in "${links[@]}"; do
  case $link in
    *"?intf="*) check "$link" "IntfName" ;;
    */wsdl/*) check "$link" "<definitions" ;;
    */inspection.wsil) check "$link" "<inspection" ;;
    *) check "$link" "<html" ;;
  esac
done
# The detail page of an interface renders too and links back to the WSDL.
detail=$(render "$base/?intf=INorvoTransfer")
[[ $detail == *"urn:NorvoTransferIntf-INorvoTransfer"* ]] || { echo "FAIL: detail page"; failures=$((failures + 1)); }
echo "$((${#links[@]} - failures)) links resolve, $failures failed"
((failures == 0))
