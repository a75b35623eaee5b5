#!/usr/bin/env bash
# Writes a private Apache httpd configuration that serves NorvoTransferWS through mod_cgi,
# or with --fastcgi through mod_fcgid (prefork MPM), for the end-to-end tests and for
# trying Apache without touching the system's own configuration:
#   DIR/httpd.conf       server settings: port, modules, logs, pid file, all inside DIR
#   DIR/norvo-site.conf  the site (from deploy/apache/norvo.conf or norvo-fcgid.conf),
#                        included by httpd.conf
#   DIR/norvo.cgi        the CGI entry: enters the data folder, runs the executable
# Run the server with: apache2 -f DIR/httpd.conf -DFOREGROUND
#
# Usage: apache-conf.sh --exe FILE --data DIR --port N --dir DIR [--bind ADDRESS]
#          [--user NAME --group NAME] [--htpasswd FILE] [--env NAME=VALUE]... [--fastcgi]
#   --user/--group  the account that runs requests when Apache starts as root
#                   (default nobody/nogroup; Apache refuses to serve as root)
#   --htpasswd      require HTTP Basic authentication with the users of this file, on
#                   every path (deploy/apache/auth.conf); that account must read it
set -euo pipefail
NORVO_ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/render.sh
source "$NORVO_ROOT/scripts/lib/render.sh"

exe="" data="" port="" dir="" bind=127.0.0.1 user=nobody group=nogroup htpasswd="" envs=()
fastcgi=0
while (($#)); do
  case $1 in
    --exe) exe=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --bind) bind=$2; shift 2 ;;
    --user) user=$2; shift 2 ;;
    --group) group=$2; shift 2 ;;
    --htpasswd) htpasswd=$2; shift 2 ;;
    --env) envs+=("$2"); shift 2 ;;
    --fastcgi) fastcgi=1; shift ;;
    *) echo "apache-conf.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done
check_generator_args apache-conf.sh

mkdir -p -- "$dir"
dir=$(absolute_path "$dir")
exe=$(absolute_path "$exe")
data=$(absolute_path "$data")
check_conf_path "$dir"
check_conf_path "$bind"
[[ -z $htpasswd ]] || { htpasswd=$(absolute_path "$htpasswd"); check_conf_path "$htpasswd"; }

write_cgi_entry "$dir/norvo.cgi" "$exe" "$data" ${envs[@]+"${envs[@]}"}
modules=/usr/lib/apache2/modules
site=norvo.conf handler="LoadModule cgi_module $modules/mod_cgi.so"
if ((fastcgi)); then
  site=norvo-fcgid.conf
  # mod_fcgid keeps its sockets and process table in a folder of its own, which the
  # request account must be able to use.
  mkdir -p -- "$dir/fcgid"
  ((EUID != 0)) || chown -- "$user:$group" "$dir/fcgid"
  handler="LoadModule fcgid_module $modules/mod_fcgid.so
FcgidIPCDir \"$dir/fcgid\"
FcgidProcessTableFile \"$dir/fcgid/table\""
fi
{
  render "$NORVO_ROOT/deploy/apache/$site" CGI "$dir/norvo.cgi" CGI_DIR "$dir"
  [[ -z $htpasswd ]] || render "$NORVO_ROOT/deploy/apache/auth.conf" HTPASSWD "$htpasswd"
} >"$dir/norvo-site.conf"

listen=$bind:$port
[[ $bind == *:* ]] && listen="[$bind]:$port"
{
  cat <<CONF
# Private Apache httpd configuration written by scripts/apache-conf.sh.
ServerRoot "$dir"
ServerName $bind
Listen $listen
PidFile "$dir/httpd.pid"
ErrorLog "$dir/error.log"
LogLevel warn
Mutex "file:$dir"
DefaultRuntimeDir "$dir"
LoadModule mpm_prefork_module $modules/mod_mpm_prefork.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule alias_module $modules/mod_alias.so
$handler
LoadModule auth_basic_module $modules/mod_auth_basic.so
LoadModule authn_core_module $modules/mod_authn_core.so
LoadModule authn_file_module $modules/mod_authn_file.so
LoadModule authz_user_module $modules/mod_authz_user.so
StartServers 2
MinSpareServers 1
MaxSpareServers 4
CONF
  if ((EUID == 0)); then
    printf 'User %s\nGroup %s\n' "$user" "$group"
  fi
  cat <<CONF
DocumentRoot "$dir"
<Directory />
    Require all denied
    AllowOverride None
</Directory>
Include "$dir/norvo-site.conf"
CONF
} >"$dir/httpd.conf.new"
mv -f -- "$dir/httpd.conf.new" "$dir/httpd.conf"
