#!/usr/bin/env bash
# Writes a private lighttpd configuration that serves NorvoTransferWS through mod_cgi:
#   DIR/lighttpd.conf  the server configuration (from deploy/lighttpd/norvo.conf)
#   DIR/norvo.cgi      the CGI entry: enters the data folder, runs the executable
#   DIR/www, DIR/tmp   an empty document root and the folder for request bodies
# Run the server with: lighttpd -D -f DIR/lighttpd.conf
#
# Usage: lighttpd-conf.sh --exe FILE --data DIR --port N --dir DIR [--bind ADDRESS]
#          [--errorlog FILE] [--socket-activation] [--env NAME=VALUE]... [--auth-file FILE]
#   --socket-activation  take the listening socket from the starting process (fd 3 with
#                        LISTEN_FDS/LISTEN_PID), as the end-to-end tests do
#   --env                set a variable for the program (CGI runs with a clean environment)
#   --auth-file          ask every client for a login (HTTP Basic authentication) checked
#                        against FILE, an htpasswd file ({SHA}, crypt or $apr1$ lines)
set -euo pipefail
NORVO_ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/render.sh
source "$NORVO_ROOT/scripts/lib/render.sh"

exe="" data="" port="" dir="" bind=127.0.0.1 errorlog="" activation=0 envs=() authfile=""
while (($#)); do
  case $1 in
    --exe) exe=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --bind) bind=$2; shift 2 ;;
    --errorlog) errorlog=$2; shift 2 ;;
    --socket-activation) activation=1; shift ;;
    --env) envs+=("$2"); shift 2 ;;
    --auth-file) authfile=$2; shift 2 ;;
    *) echo "lighttpd-conf.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done
check_generator_args lighttpd-conf.sh

mkdir -p -- "$dir/www" "$dir/tmp"
dir=$(absolute_path "$dir")
exe=$(absolute_path "$exe")
data=$(absolute_path "$data")
check_conf_path "$dir"
check_conf_path "$bind"
[[ -z $errorlog ]] || check_conf_path "$errorlog"
if [[ -n $authfile ]]; then
  authfile=$(absolute_path "$authfile")
  check_conf_path "$authfile"
fi

write_cgi_entry "$dir/norvo.cgi" "$exe" "$data" ${envs[@]+"${envs[@]}"}

{
  render "$NORVO_ROOT/deploy/lighttpd/norvo.conf" \
    BIND "$bind" PORT "$port" DOCROOT "$dir/www" TMPDIR "$dir/tmp" CGI "$dir/norvo.cgi"
  # Without an error log lighttpd -D writes its messages to standard error.
  [[ -z $errorlog ]] || printf 'server.errorlog = "%s"\n' "$errorlog"
  ((activation == 0)) || printf 'server.systemd-socket-activation = "enable"\n'
  if [[ -n $authfile ]]; then
    printf 'server.modules += ("mod_auth", "mod_authn_file")\n'
    printf 'auth.backend = "htpasswd"\nauth.backend.htpasswd.userfile = "%s"\n' "$authfile"
    printf 'auth.require = ("/" => ("method" => "basic", "realm" => "NorvoTransfer", "require" => "valid-user"))\n'
  fi
} >"$dir/lighttpd.conf.new"
mv -f -- "$dir/lighttpd.conf.new" "$dir/lighttpd.conf"
