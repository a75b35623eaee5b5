#!/usr/bin/env bash
# Installs what is missing, builds, and runs the service under a private lighttpd in the
# foreground until interrupted.
#   NORVO_MODE      cgi (default): one process per request, through mod_cgi;
#                   fastcgi: lighttpd starts the program as a FastCGI server (mod_fastcgi)
#   NORVO_DATA_DIR  working directory of the service (default: ./data in the project)
#   NORVO_PORT      port to listen on (default 8080)
#   NORVO_ADDRESS   address to listen on (default 127.0.0.1)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
bash scripts/build.sh

mode=${NORVO_MODE:-cgi}
case $mode in
  cgi) mode_args=() label="a CGI program" ;;
  fastcgi) mode_args=(--fastcgi) label="a FastCGI server" ;;
  *) echo "error: NORVO_MODE must be cgi or fastcgi, not: $mode" >&2; exit 2 ;;
esac
data=${NORVO_DATA_DIR:-$root/data}
port=${NORVO_PORT:-8080}
address=${NORVO_ADDRESS:-127.0.0.1}
conf=$root/build/lighttpd
mkdir -p -- "$data"

host=$address
[[ $host == *:* ]] && host="[$host]"
if (exec 3<>"/dev/tcp/$address/$port") 2>/dev/null; then
  echo "error: $address:$port is already in use; choose another port with NORVO_PORT" >&2
  exit 1
fi

bash scripts/lighttpd-conf.sh --exe "$root/build/NorvoTransferWS" --data "$data" \
  --port "$port" --bind "$address" --dir "$conf" ${mode_args[@]+"${mode_args[@]}"}
lighttpd -tt -f "$conf/lighttpd.conf" >/dev/null

lighttpd -D -f "$conf/lighttpd.conf" &
server=$!
stop() {
  trap - INT TERM HUP EXIT
  kill -TERM "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Ready once the port answers; give up if lighttpd has ended instead.
for _ in $(seq 1 200); do
  kill -0 "$server" 2>/dev/null || { echo "error: lighttpd did not start" >&2; exit 1; }
  (exec 3<>"/dev/tcp/$address/$port") 2>/dev/null && break
  sleep 0.05
done

base="http://$host:$port"
cat <<INFO
NorvoTransferWS is running as $label (data folder: $(cd "$data" && pwd)).
  Service page:  $base/
  WSDL:          $base/wsdl/INorvoTransfer
  SOAP endpoint: $base/soap/INorvoTransfer
Press Ctrl-C to stop.
INFO
wait "$server"
