#!/usr/bin/env bash
# End-to-end test of the Debian package, on this machine: builds it (scripts/package.sh),
# lints it, verifies its systemd units, installs it with apt-get, starts the installed service
# the way norvo-transfer.socket does, serves it through the packaged lighttpd snippet at
# /norvo-transfer/, runs PHP's SoapClient and the packaged norvo client against it, upgrades
# to a rebuilt higher version, removes and purges it, and checks what is left. The machine is
# left as it was (the package purged, its data folder removed), also when a step fails.
# Needs root: it installs a package and creates a system user. Exit 77 (skipped) otherwise.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
pkg=norvo-transfer
data=/var/lib/norvo-transfer
admin=/etc/norvo-transfer/NorvoTransferWS_WSDLADMIN.INI
units=/lib/systemd/system

if [[ $EUID -ne 0 ]]; then
  echo "SKIPPED: the package test installs a Debian package and makes a system user; run it as root"
  exit 77
fi

step() { printf '\n== %s (%ss)\n' "$*" "$SECONDS"; }
fail() { echo "FAILED: $*" >&2; exit 1; }
# check DESCRIPTION COMMAND...: runs COMMAND, fails the test with DESCRIPTION when it fails.
check() { local what="$1"; shift; "$@" >/dev/null || fail "$what"; }

if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "installed\|config-files"; then
  fail "$pkg is already on this machine; the test would replace it (apt-get purge $pkg first)"
fi
[[ -e $data ]] && fail "$data exists; the test would mix its files with those (move it away first)"

work="$(mktemp -d /tmp/norvo-package-test.XXXXXX)"
chmod 0755 "$work"
pids=()
cleanup() {
  local rc=$?
  for p in ${pids[@]+"${pids[@]}"}; do kill "$p" 2>/dev/null || true; done
  for p in ${pids[@]+"${pids[@]}"}; do wait "$p" 2>/dev/null || true; done
  if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "installed\|config-files\|half"; then
    apt-get -o DPkg::Lock::Timeout=600 purge -y -qq "$pkg" >/dev/null 2>&1 || true
  fi
  rm -rf "$data" /run/norvo-transfer "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq \
    -o Dpkg::Options::=--force-confold "$@" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; return 1; }
}

dpkg_do() {
  dpkg "$@" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; return 1; }
}

# Starts the installed service as norvo-transfer.socket and norvo-transfer.service would,
# from what the installed units say: the socket's path, owner and mode; the listening socket
# on standard input; the service's user, group, working directory and program. (systemd's
# sandbox itself needs systemd as PID 1, which CI machines do not have.)
start_service() {
  local sock mode sgroup user group wd exe dirmode
  sock="$(sed -n 's/^ListenStream=//p' "$units/$pkg.socket")"
  mode="$(sed -n 's/^SocketMode=//p' "$units/$pkg.socket")"
  sgroup="$(sed -n 's/^SocketGroup=//p' "$units/$pkg.socket")"
  dirmode="$(sed -n 's/^DirectoryMode=//p' "$units/$pkg.socket")"
  user="$(sed -n 's/^User=//p' "$units/$pkg.service")"
  group="$(sed -n 's/^Group=//p' "$units/$pkg.service")"
  wd="$(sed -n 's/^WorkingDirectory=//p' "$units/$pkg.service")"
  exe="$(sed -n 's/^ExecStart=//p' "$units/$pkg.service")"
  mkdir -p -m "$dirmode" "$(dirname "$sock")"
  rm -f "$sock"
  spawn-fcgi -n -s "$sock" -M "$mode" -G "$sgroup" -u "$user" -g "$group" -d "$wd" \
    -- "$exe" >"$work/service.log" 2>&1 &
  service_pid=$!
  pids+=("$service_pid")
  wait_for "the service's socket $sock" test -S "$sock"
  socket_path="$sock"
}
stop_service() {
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
}

# wait_for WHAT COMMAND...: polls COMMAND for up to 30 seconds.
wait_for() {
  local what="$1" deadline=$((SECONDS + 30)); shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    sleep 0.1
  done
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# lighttpd with a private configuration that includes the packaged snippet as
# lighty-enable-mod would: the Debian snippets it depends on first, then the snippet itself.
start_lighttpd() {
  local snippet=/etc/lighttpd/conf-available/50-norvo-transfer.conf dep
  port="$(free_port)"
  mkdir -p "$work/htdocs"
  {
    echo "server.document-root = \"$work/htdocs\""
    echo "server.bind = \"127.0.0.1\""
    echo "server.port = $port"
    echo "server.username = \"www-data\""
    echo "server.groupname = \"www-data\""
    echo "server.errorlog = \"$work/lighttpd-error.log\""
    echo "server.modules = (\"mod_access\")"
    for dep in $(sed -n 's/^# -\*- depends: \(.*\) -\*-$/\1/p' "$snippet"); do
      echo "include \"$(ls /etc/lighttpd/conf-available/*-"$dep".conf)\""
    done
    echo "include \"$snippet\""
  } >"$work/lighttpd.conf"
  touch "$work/lighttpd-error.log"; chown www-data "$work/lighttpd-error.log"
  lighttpd -tt -f "$work/lighttpd.conf" >"$work/lighttpd-check.log" 2>&1 \
    || { cat "$work/lighttpd-check.log" >&2; fail "lighttpd refuses the packaged snippet"; }
  lighttpd -D -f "$work/lighttpd.conf" >"$work/lighttpd.log" 2>&1 &
  lighttpd_pid=$!
  pids+=("$lighttpd_pid")
  base="http://127.0.0.1:$port/norvo-transfer"
  wait_for "lighttpd on port $port" curl -sf -o /dev/null "$base/"
}
stop_lighttpd() {
  kill "$lighttpd_pid" 2>/dev/null || true
  wait "$lighttpd_pid" 2>/dev/null || true
}

# The Apache and nginx snippets, each in a private server of its own that includes it; the
# check reads the WSDL through it and lists the data folder with the packaged client.
check_apache_snippet() {
  local p; p="$(free_port)"
  mkdir -p "$work/apache"
  cat >"$work/apache/httpd.conf" <<CONF
ServerRoot /usr/lib/apache2
LoadModule mpm_event_module modules/mod_mpm_event.so
LoadModule authz_core_module modules/mod_authz_core.so
LoadModule proxy_module modules/mod_proxy.so
LoadModule proxy_fcgi_module modules/mod_proxy_fcgi.so
Listen 127.0.0.1:$p
ServerName localhost
PidFile $work/apache/httpd.pid
ErrorLog $work/apache/error.log
User www-data
Group www-data
DocumentRoot $work/htdocs
Include /etc/apache2/conf-available/norvo-transfer.conf
CONF
  apache2 -f "$work/apache/httpd.conf" -DFOREGROUND >"$work/apache/out.log" 2>&1 &
  pids+=("$!")
  check_through "Apache" "http://127.0.0.1:$p/norvo-transfer"
  kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true
}
check_nginx_snippet() {
  local p; p="$(free_port)"
  mkdir -p "$work/nginx"
  cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
user www-data;
events {}
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  fastcgi_temp_path $work/nginx/fastcgi;
  server {
    listen 127.0.0.1:$p;
    include /etc/nginx/snippets/norvo-transfer.conf;
  }
}
CONF
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" >"$work/nginx/out.log" 2>&1 &
  pids+=("$!")
  check_through "nginx" "http://127.0.0.1:$p/norvo-transfer"
  kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true
}
# check_through SERVER BASE: the WSDL's port and a listing through BASE.
check_through() {
  local server="$1" url="$2" wsdl
  wait_for "$server on $url" curl -sf -o /dev/null "$url/"
  wsdl="$(curl -sf "$url/wsdl/INorvoTransfer")" || fail "no WSDL through $server at $url"
  check "the WSDL's port through $server is under the prefix" has "$wsdl" "location=\"$url/soap/INorvoTransfer\""
  check "norvo lists through $server" has "$(norvo ls "$url")" "given.bin"
}

has() { grep -qF -- "$2" <<<"$1" || { echo "--- expected to find: $2" >&2; echo "$1" | head -c 3000 >&2; return 1; }; }

step "build the package"
version="$(sed -n 's/^project(NorvoTransferWS VERSION \([^ )]*\).*/\1/p' "$root/CMakeLists.txt")"
deb="$(bash "$root/scripts/package.sh" | tail -n 1)"
[[ "$deb" == */norvo-transfer_"$version"_*.deb ]] || fail "package.sh built '$deb', not version $version"
check "the package names the project's version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
cp "$deb" "$work/"
deb="$work/$(basename "$deb")"
# The higher version for the upgrade, built now while the build tools are warm; only the
# client's version text is compiled again.
newer="$version.1"
newer_deb="$(bash "$root/scripts/package.sh" --no-deps --version "$newer" | tail -n 1)"
cp "$newer_deb" "$work/"
newer_deb="$work/$(basename "$newer_deb")"

step "lintian: no errors, no warnings"
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings"; }

step "install with apt-get"
apt_get install "$deb"
check "the package is installed" dpkg-query -W -f='${Status}' "$pkg"
dpkg-query -L "$pkg" >"$work/files"
check "the system user exists" getent passwd norvo-transfer
check "the system group exists" getent group norvo-transfer
check "$data is owned by norvo-transfer" test "$(stat -c %U:%G "$data")" = norvo-transfer:norvo-transfer
check "the administration file beside the program is the conffile" \
  test "$(readlink -f /usr/lib/norvo-transfer/NorvoTransferWS_WSDLADMIN.INI)" = "$admin"
check "the conffile is registered" grep -q "^ $admin " <(dpkg-query -W -f='${Conffiles}\n' "$pkg")
check "norvo --version prints the package's version" test "$(norvo --version)" = "norvo $version"
check "norvo(1) is installed" test -s /usr/share/man/man1/norvo.1.gz
check "norvo-transfer(8) is installed" test -s /usr/share/man/man8/norvo-transfer.8.gz
# Installing once more changes nothing and fails nothing (idempotent scripts).
check "postinst runs a second time" dpkg-reconfigure -fnoninteractive "$pkg"

step "systemd-analyze verify on both units"
systemd-analyze verify "$units/$pkg.socket" "$units/$pkg.service" >"$work/verify.log" 2>&1 \
  || { cat "$work/verify.log" >&2; fail "systemd-analyze verify refuses the units"; }
# Messages about the host (no systemd running) are not about the units.
if grep -v "^Failed to \|is not running\|/run/systemd\|Cannot open" "$work/verify.log" | grep -q "$pkg"; then
  cat "$work/verify.log" >&2; fail "systemd-analyze verify warns about the units"
fi
cat "$work/verify.log"
systemd-analyze security --offline=true "$units/$pkg.service" 2>&1 | tail -n 1

step "serve through the packaged lighttpd snippet"
printf '\x00\xfeabc' >"$data/given.bin"
chown norvo-transfer:norvo-transfer "$data/given.bin"
start_service
check "the socket belongs to the web server's group" test "$(stat -c %G:%a "$socket_path")" = www-data:660
start_lighttpd

step "PHP SoapClient: list, download, upload, fault"
php_out="$(php "$root/tests/e2e/php/transfer_client.php" "$base/wsdl/INorvoTransfer" 2>&1)" \
  || fail "PHP SoapClient failed: $php_out"
check "PHP lists given.bin" has "$php_out" "\"Name\": \"given.bin\""
check "PHP downloads given.bin" has "$php_out" "\"download\": \"00fe616263\""
check "PHP gets a fault for missing.bin" has "$php_out" "\"code\": \"SOAP-ENV:Server\""
check "the fault names the file inside the data folder" has "$php_out" "${data//\//\\/}\\/missing.bin"
check "PHP's upload arrived in the data folder" \
  cmp -s "$data/sent.bin" <(printf '\x00\x01bytes\r\n\xff')
check "the upload belongs to the service's user" test "$(stat -c %U "$data/sent.bin")" = norvo-transfer

step "service page and WSDL under /norvo-transfer/"
page="$(curl -sf "$base/")" || fail "no service page at $base/"
check "the page links the WSDL under the prefix" has "$page" "href=\"$base/wsdl/INorvoTransfer\""
wsdl="$(curl -sf "$base/wsdl/INorvoTransfer")" || fail "no WSDL at $base/wsdl/INorvoTransfer"
check "the WSDL's port is under the prefix" has "$wsdl" "location=\"$base/soap/INorvoTransfer\""
listing="$(norvo ls "$base")" || fail "norvo ls $base failed"
check "the packaged norvo lists through the prefix" has "$listing" "given.bin"

step "the Apache and nginx snippets"
check_apache_snippet
check_nginx_snippet

step "upgrade to $newer: a changed conffile and the data are kept"
stop_lighttpd
stop_service
sed -i 's/^;ReadOnly = 1$/ReadOnly = 1/' "$admin"
check "the conffile was changed" grep -q "^ReadOnly = 1$" "$admin"
apt_get install "$newer_deb"
check "the newer version is installed" test "$(dpkg-query -W -f='${Version}' "$pkg")" = "$newer"
check "the installed norvo is the newer one" test "$(norvo --version)" = "norvo $newer"
check "the changed conffile is kept" grep -q "^ReadOnly = 1$" "$admin"
check "no conffile copies are left beside it" test -z "$(ls /etc/norvo-transfer | grep -v '^NorvoTransferWS_WSDLADMIN.INI$')"
check "the data is kept" cmp -s "$data/given.bin" <(printf '\x00\xfeabc')
check "uploaded data is kept" cmp -s "$data/sent.bin" <(printf '\x00\x01bytes\r\n\xff')
start_service
start_lighttpd
echo new >"$work/new.txt"
set +e; norvo put -q "$base" "$work/new.txt" new.txt >"$work/put.log" 2>&1; put_rc=$?; set -e
check "the kept setting (ReadOnly) is in force after the upgrade (exit 1, got $put_rc)" test "$put_rc" = 1
check "ReadOnly refused the upload" test ! -e "$data/new.txt"
stop_lighttpd
stop_service

step "remove: configuration, user and data stay"
# dpkg runs the same maintainer scripts as apt-get remove/purge, without apt's reading of
# the package lists.
dpkg_do --remove "$pkg"
check "the program is gone" test ! -e /usr/lib/norvo-transfer/NorvoTransferWS
check "norvo is gone" test ! -e /usr/bin/norvo
check "the conffile stays" test -f "$admin"
check "the user stays" getent passwd norvo-transfer
check "the data stays" test -f "$data/given.bin"

step "purge: only the data folder is left"
dpkg_do --purge "$pkg"
check "the package is gone" test -z "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -v not-installed)"
check "the configuration is gone" test ! -e /etc/norvo-transfer
check "the user is gone" test -z "$(getent passwd norvo-transfer)"
check "the group is gone" test -z "$(getent group norvo-transfer)"
left=()
while read -r path; do
  # Folders that other packages (or the system) own may stay; files and links may not.
  if [[ (-L $path || -e $path) && ! -d $path ]]; then left+=("$path"); fi
done <"$work/files"
for dir in /usr/lib/norvo-transfer /usr/share/doc/norvo-transfer; do
  [[ -e $dir ]] && left+=("$dir")
done
((${#left[@]} == 0)) || fail "left after purge: ${left[*]}"
check "the data folder and its files stay" cmp -s "$data/given.bin" <(printf '\x00\xfeabc')
check "uploaded files stay" test -f "$data/sent.bin"

step "passed"
