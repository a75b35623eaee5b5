#!/usr/bin/env bash
# Builds the Windows program build-windows/NorvoTransferWS.exe (static, 64-bit, importing
# only Windows system DLLs) and its tests with mingw-w64, on Debian 12.
#   bash scripts/build-windows.sh                    # the program and its tests
#   bash scripts/build-windows.sh NorvoTransferWS    # only the program
# Installs what is missing (mingw-w64, dpkg-dev, wine). expat and GoogleTest have no Windows
# build in Debian: expat is cross-built from Debian's own source package (fetched once with
# apt-get source, with Debian's patches), GoogleTest from /usr/src/googletest; both land in
# build-windows/deps/ and are built only once.
set -euo pipefail
usage() { sed -n '2,9s/^# \{0,1\}//p' "$0"; }
case "${1:-}" in -h|--help) usage; exit 0 ;; esac
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$source_dir/build-windows
deps=$build/deps
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc)
fail() { echo "build-windows.sh: $*" >&2; exit 1; }

# --- packages --------------------------------------------------------------------------
packages=(g++-mingw-w64-x86-64-posix dpkg-dev wine wine64 cmake make ccache libgtest-dev libgmock-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
    || fail "could not install ${missing[*]}"
fi

# The mingw-w64 compilers through ccache, like the Linux build.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
mkdir -p "$deps"

# --- expat -----------------------------------------------------------------------------
# Debian's source of the version the Linux build links (bookworm's, with its security
# patches), fetched through a deb-src entry in a file of our own, removed again at once.
expat_prefix=$deps/expat
if [[ ! -f $expat_prefix/lib/libexpat.a ]]; then
  src_list=/etc/apt/sources.list.d/norvo-expat-src.sources
  fetch=$deps/expat-fetch
  rm -rf "$fetch" && mkdir -p "$fetch"
  if ! ls "$deps"/expat_*.dsc >/dev/null 2>&1; then
    uris=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | grep -v security | head -n1)
    [[ -n $uris ]] || uris=$(sed -n 's/^deb  *\(\[[^]]*\] *\)\{0,1\}\([^ ]*\) .*/\2/p' /etc/apt/sources.list 2>/dev/null \
                             | grep -v security | head -n1)
    [[ -n $uris ]] || fail "no Debian archive found in /etc/apt/sources.list(.d) to fetch expat's source from"
    security=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | grep security | head -n1)
    trap 'rm -f "$src_list"' EXIT
    {
      printf 'Types: deb-src\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$uris"
      [[ -z $security ]] || printf '\nTypes: deb-src\nURIs: %s\nSuites: bookworm-security\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$security"
    } >"$src_list"
    # Only this list is refreshed; the others and their indexes stay as they are.
    apt_own=(-o Dir::Etc::sourcelist="$src_list" -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0)
    apt-get -o DPkg::Lock::Timeout=600 "${apt_own[@]}" update -qq || fail "apt-get update of the deb-src entry failed"
    (cd "$deps" && apt-get "${apt_own[@]}" source --download-only -qq expat/bookworm) \
      || fail "apt-get source expat/bookworm failed"
    rm -f "$src_list"
    trap - EXIT
  fi
  dsc=$(ls "$deps"/expat_*.dsc | sort -V | tail -n1)
  dpkg-source -q --no-check -x "$dsc" "$fetch/src" >/dev/null || fail "dpkg-source -x $dsc failed"
  expat_src=$fetch/src/expat
  [[ -f $expat_src/CMakeLists.txt ]] || expat_src=$fetch/src
  # The template defines XML_DTD and XML_NS for autoconf only; the header tests "#if XML_DTD == 1".
  sed -i -e 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' \
    -e 's/^#cmakedefine XML_NS$/#cmakedefine XML_NS 1/' "$expat_src/expat_config.h.cmake"
  cmake -S "$expat_src" -B "$fetch/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$expat_prefix" -DEXPAT_SHARED_LIBS=OFF \
    -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
    -DEXPAT_BUILD_PKGCONFIG=OFF >/dev/null || fail "configuring expat failed"
  cmake --build "$fetch/build" -j"$jobs" --target install >/dev/null || fail "building expat failed"
  [[ -f $expat_prefix/lib/libexpat.a ]] || { mv "$expat_prefix"/lib/libexpat*.a "$expat_prefix/lib/libexpat.a" 2>/dev/null || fail "expat built no libexpat.a"; }
  rm -rf "$fetch"
fi

# --- GoogleTest ------------------------------------------------------------------------
gtest_prefix=$deps/googletest
if [[ ! -f $gtest_prefix/lib/libgtest.a ]]; then
  [[ -f /usr/src/googletest/CMakeLists.txt ]] || fail "/usr/src/googletest is missing (package libgtest-dev)"
  cmake -S /usr/src/googletest -B "$deps/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest_prefix" \
    -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF >/dev/null || fail "configuring GoogleTest failed"
  cmake --build "$deps/googletest-build" -j"$jobs" --target install >/dev/null || fail "building GoogleTest failed"
  rm -rf "$deps/googletest-build"
fi

# --- the program and its tests ---------------------------------------------------------
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DNORVO_WINDOWS_DEPS="$expat_prefix;$gtest_prefix" -DNORVO_BUILD_BENCH=OFF >/dev/null \
  || fail "configuring the Windows build failed"
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"$jobs" ${targets[@]+"${targets[@]}"}
