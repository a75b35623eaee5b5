#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
set -euo pipefail

packages=(
  g++ cmake make ccache pkg-config
  libexpat1-dev libgtest-dev libgmock-dev libbenchmark-dev
  lighttpd curl php-cli php-soap
  # Apache httpd's binary and modules only: the end-to-end tests run it with a private
  # configuration; no system service is set up.
  apache2-bin
  clang-14 libclang-rt-14-dev
  # FastCGI: the protocol library (linked statically), a test client and a spawner; Apache's
  # mod_fcgid and nginx with fcgiwrap for the end-to-end tests of the other hosts.
  libfcgi-dev libfcgi-bin spawn-fcgi libapache2-mod-fcgid nginx fcgiwrap
  # The command-line client's HTTP, and its terminal test.
  libcurl4-openssl-dev tmux
  # Logins (htpasswd), load generation, and the Python SOAP clients of the interop tests.
  apache2-utils wrk python3-zeep python3-suds
  # The .NET and Java client stacks of the interop tests: Mono's wsdl and mcs, Axis 1.4's
  # WSDL2Java (with wsdl4j) and a JDK to compile what it generates.
  mono-devel libaxis-java default-jdk-headless
  # lld links the program with the code of the small requests placed together; valgrind
  # and gdb find that code (scripts/hot-symbols.sh).
  lld valgrind gdb
  # The Debian package (scripts/package.sh) and its test: lintian, and systemd-analyze to
  # check the units (no systemd needs to run).
  debhelper dpkg-dev fakeroot lintian systemd
  # The distributed file system of the scale-out test (its own glusterd, never the
  # system's service), and strace for bench/cgi_calls.sh.
  glusterfs-server glusterfs-client strace
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Packages such as nginx start a system service when installed; the tests run their own
  # private servers, so keep the system's from starting (and from holding port 80).
  if [[ ! -e /usr/sbin/policy-rc.d ]]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod +x /usr/sbin/policy-rc.d
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
