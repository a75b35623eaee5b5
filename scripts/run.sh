#!/usr/bin/env bash
# Installs what is missing, builds, and runs the service under a private lighttpd in the
# foreground until interrupted.
#   NORVO_MODE      cgi (default): one process per request, through mod_cgi;
#                   fastcgi: lighttpd starts the program as a FastCGI server (mod_fastcgi)
#   NORVO_DATA_DIR  working directory of the service (default: ./data in the project)
#   NORVO_PORT      port to listen on (default 8080)
#   NORVO_ADDRESS   address to listen on (default 127.0.0.1)
#   NORVO_HTPASSWD  an htpasswd file: every path asks for a login of its users
#   NORVO_ROOT, NORVO_READ_ONLY, NORVO_MULTIREFS_IN_BODY, NORVO_STRICT_WSDL
#                   the [Service] settings Root, ReadOnly, MultiRefsInBody and StrictWsdl of the
#                   administration file (README); when any is set, the service runs from a
#                   copy of the program whose administration file holds them
# Example: NORVO_ROOT=/srv/files NORVO_READ_ONLY=1 NORVO_HTPASSWD=/etc/norvo/users bash scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
bash scripts/build.sh NorvoTransferWS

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
htpasswd=${NORVO_HTPASSWD:-}
mkdir -p -- "$data"
if [[ -n $htpasswd && ! -r $htpasswd ]]; then
  echo "error: NORVO_HTPASSWD: cannot read $htpasswd (make it with: htpasswd -B -c FILE USER)" >&2
  exit 1
fi

# The [Service] settings go into the administration file of a copy of the program, so
# that the build's own program (which the tests run) keeps its answers.
exe=$root/build/NorvoTransferWS
if [[ -n ${NORVO_ROOT:-}${NORVO_READ_ONLY:-}${NORVO_MULTIREFS_IN_BODY:-}${NORVO_STRICT_WSDL:-} ]]; then
  mkdir -p -- "$conf/bin"
  cp -f -- "$exe" "$conf/bin/NorvoTransferWS.new"
  mv -f -- "$conf/bin/NorvoTransferWS.new" "$conf/bin/NorvoTransferWS"
  exe=$conf/bin/NorvoTransferWS
  admin=$root/build/NorvoTransferWS_WSDLADMIN.INI
  {
    # Every other section of the build's administration file stays as it is.
    [[ ! -f $admin ]] || awk '/^[ \t]*\[/ { skip = tolower($0) ~ /^[ \t]*\[[ \t]*service[ \t]*\]/ } !skip' "$admin"
    echo "[Service]"
    [[ -z ${NORVO_ROOT:-} ]] || printf 'Root = %s\n' "$NORVO_ROOT"
    [[ -z ${NORVO_READ_ONLY:-} ]] || printf 'ReadOnly = %s\n' "$NORVO_READ_ONLY"
    [[ -z ${NORVO_MULTIREFS_IN_BODY:-} ]] || printf 'MultiRefsInBody = %s\n' "$NORVO_MULTIREFS_IN_BODY"
    [[ -z ${NORVO_STRICT_WSDL:-} ]] || printf 'StrictWsdl = %s\n' "$NORVO_STRICT_WSDL"
  } >"$conf/bin/NorvoTransferWS_WSDLADMIN.INI"
fi

host=$address
[[ $host == *:* ]] && host="[$host]"
if (exec 3<>"/dev/tcp/$address/$port") 2>/dev/null; then
  echo "error: $address:$port is already in use; choose another port with NORVO_PORT" >&2
  exit 1
fi

auth=()
[[ -z $htpasswd ]] || auth=(--htpasswd "$htpasswd")
bash scripts/lighttpd-conf.sh --exe "$exe" --data "$data" \
  --port "$port" --bind "$address" --dir "$conf" ${auth[@]+"${auth[@]}"} \
  ${mode_args[@]+"${mode_args[@]}"}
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
NorvoTransferWS is running as $label (data folder: $(cd "$data" && pwd)${NORVO_ROOT:+, files confined to $NORVO_ROOT}${htpasswd:+, logins from $htpasswd}).
  Service page:  $base/
  WSDL:          $base/wsdl/INorvoTransfer
  SOAP endpoint: $base/soap/INorvoTransfer
Press Ctrl-C to stop.
INFO
wait "$server"
