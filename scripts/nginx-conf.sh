#!/usr/bin/env bash
# Writes a private nginx configuration that serves NorvoTransferWS through fcgiwrap, for
# the end-to-end tests and for trying nginx without touching the system's own set-up:
#   DIR/nginx.conf   server settings: port, logs, pid file and temporary folders in DIR,
#                    with the site of deploy/nginx/norvo.conf
#   DIR/norvo.cgi    the CGI entry: enters the data folder, runs the executable
# fcgiwrap must listen on the socket given (the tests start it with spawn-fcgi):
#   spawn-fcgi -n -s DIR/fcgiwrap.sock -M 0666 -- /usr/sbin/fcgiwrap -c 4
#   nginx -p DIR -c DIR/nginx.conf
#
# Usage: nginx-conf.sh --exe FILE --data DIR --port N --dir DIR [--bind ADDRESS]
#          [--socket FILE] [--htpasswd FILE] [--env NAME=VALUE]...
#   --socket    fcgiwrap's socket (default DIR/fcgiwrap.sock)
#   --htpasswd  require HTTP Basic authentication with the users of this file, on every path
set -euo pipefail
NORVO_ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/render.sh
source "$NORVO_ROOT/scripts/lib/render.sh"

exe="" data="" port="" dir="" bind=127.0.0.1 socket="" htpasswd="" envs=()
while (($#)); do
  case $1 in
    --exe) exe=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --bind) bind=$2; shift 2 ;;
    --socket) socket=$2; shift 2 ;;
    --htpasswd) htpasswd=$2; shift 2 ;;
    --env) envs+=("$2"); shift 2 ;;
    *) echo "nginx-conf.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done
check_generator_args nginx-conf.sh

mkdir -p -- "$dir/tmp"
dir=$(absolute_path "$dir")
exe=$(absolute_path "$exe")
data=$(absolute_path "$data")
[[ -n $socket ]] || socket=$dir/fcgiwrap.sock
check_conf_path "$dir"
check_conf_path "$bind"
check_conf_path "$socket"
[[ -z $htpasswd ]] || { htpasswd=$(absolute_path "$htpasswd"); check_conf_path "$htpasswd"; }

write_cgi_entry "$dir/norvo.cgi" "$exe" "$data" ${envs[@]+"${envs[@]}"}

listen=$bind:$port
[[ $bind == *:* ]] && listen="[$bind]:$port"
{
  cat <<CONF
# Private nginx configuration written by scripts/nginx-conf.sh.
daemon off;
worker_processes 2;
pid "$dir/nginx.pid";
error_log "$dir/error.log" warn;
events { worker_connections 256; }
http {
    access_log off;
    client_body_temp_path "$dir/tmp/body";
    proxy_temp_path "$dir/tmp/proxy";
    fastcgi_temp_path "$dir/tmp/fastcgi";
    uwsgi_temp_path "$dir/tmp/uwsgi";
    scgi_temp_path "$dir/tmp/scgi";
    server {
        listen $listen;
        server_name $bind;
CONF
  {
    [[ -z $htpasswd ]] || render "$NORVO_ROOT/deploy/nginx/auth.conf" HTPASSWD "$htpasswd"
    render "$NORVO_ROOT/deploy/nginx/norvo.conf" FCGI_SOCKET "$socket" CGI "$dir/norvo.cgi"
  } | sed 's/^/        /'
  cat <<CONF
    }
}
CONF
} >"$dir/nginx.conf.new"
mv -f -- "$dir/nginx.conf.new" "$dir/nginx.conf"
