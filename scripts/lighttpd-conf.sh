#!/usr/bin/env bash
# Writes a private lighttpd configuration that serves NorvoTransferWS through mod_cgi, or
# with --fastcgi through mod_fastcgi:
#   DIR/lighttpd.conf  the server configuration (from deploy/lighttpd/norvo.conf, or
#                      norvo-fastcgi.conf)
#   DIR/norvo.cgi      the entry: enters the data folder, runs the executable
#   DIR/www, DIR/tmp   an empty document root and the folder for request bodies
# Run the server with: lighttpd -D -f DIR/lighttpd.conf
#
# Usage: lighttpd-conf.sh --exe FILE --data DIR --port N --dir DIR [--bind ADDRESS]
#          [--errorlog FILE] [--socket-activation] [--htpasswd FILE] [--env NAME=VALUE]...
#          [--fastcgi [--procs N]]
#   --socket-activation  take the listening socket from the starting process (fd 3 with
#                        LISTEN_FDS/LISTEN_PID), as the end-to-end tests do
#   --htpasswd           require HTTP Basic authentication (mod_auth) with the users of
#                        this file (made with htpasswd -B), on every path
#   --env                set a variable for the program (CGI runs with a clean environment)
#   --fastcgi            lighttpd starts the program as a FastCGI server, N processes
#                        (default 4) that each serve one request at a time
set -euo pipefail
NORVO_ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/render.sh
source "$NORVO_ROOT/scripts/lib/render.sh"

exe="" data="" port="" dir="" bind=127.0.0.1 errorlog="" activation=0 htpasswd="" envs=()
fastcgi=0 procs=4
while (($#)); do
  case $1 in
    --exe) exe=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --bind) bind=$2; shift 2 ;;
    --errorlog) errorlog=$2; shift 2 ;;
    --socket-activation) activation=1; shift ;;
    --htpasswd) htpasswd=$2; shift 2 ;;
    --env) envs+=("$2"); shift 2 ;;
    --fastcgi) fastcgi=1; shift ;;
    --procs) procs=$2; shift 2 ;;
    *) echo "lighttpd-conf.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done
check_generator_args lighttpd-conf.sh
[[ $procs =~ ^[1-9][0-9]*$ ]] || { echo "lighttpd-conf.sh: bad process count: $procs" >&2; exit 2; }

mkdir -p -- "$dir/www" "$dir/tmp"
dir=$(absolute_path "$dir")
exe=$(absolute_path "$exe")
data=$(absolute_path "$data")
check_conf_path "$dir"
check_conf_path "$bind"
[[ -z $errorlog ]] || check_conf_path "$errorlog"
[[ -z $htpasswd ]] || { htpasswd=$(absolute_path "$htpasswd"); check_conf_path "$htpasswd"; }

write_cgi_entry "$dir/norvo.cgi" "$exe" "$data" ${envs[@]+"${envs[@]}"}

{
  modules=''
  # Logins are checked before the program is started: mod_auth comes first.
  [[ -z $htpasswd ]] || modules='s/^server\.modules = (/&"mod_auth", "mod_authn_file", /'
  if ((fastcgi)); then
    render "$NORVO_ROOT/deploy/lighttpd/norvo-fastcgi.conf" BIND "$bind" PORT "$port" \
      DOCROOT "$dir/www" TMPDIR "$dir/tmp" CGI "$dir/norvo.cgi" PROCS "$procs" | sed "$modules"
  else
    render "$NORVO_ROOT/deploy/lighttpd/norvo.conf" \
      BIND "$bind" PORT "$port" DOCROOT "$dir/www" TMPDIR "$dir/tmp" CGI "$dir/norvo.cgi" | sed "$modules"
  fi
  # Without an error log lighttpd -D writes its messages to standard error.
  [[ -z $errorlog ]] || printf 'server.errorlog = "%s"\n' "$errorlog"
  ((activation == 0)) || printf 'server.systemd-socket-activation = "enable"\n'
  [[ -z $htpasswd ]] || render "$NORVO_ROOT/deploy/lighttpd/auth.conf" HTPASSWD "$htpasswd"
} >"$dir/lighttpd.conf.new"
mv -f -- "$dir/lighttpd.conf.new" "$dir/lighttpd.conf"
