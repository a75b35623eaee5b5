#!/usr/bin/env bash
# Builds the Debian package build-deb/norvo-transfer_VERSION_ARCH.deb with Debian's own tools
# (debian/, dpkg-buildpackage), VERSION being CMake's project version. The programs are
# compiled with the ordinary build's flags through ccache, so after `bash scripts/build.sh`
# nearly every object is a cache hit.
set -euo pipefail

usage() {
  cat <<'TEXT'
Usage: bash scripts/package.sh [--version VERSION] [--no-deps]

Builds build-deb/norvo-transfer_VERSION_ARCH.deb (debhelper, dpkg-buildpackage -b) and
prints its path on the last line.

  --version VERSION   package the tree as VERSION instead of CMake's project version
                      (the package test uses it to make an upgrade); `norvo --version`
                      prints it too
  --no-deps           do not install missing build tools first
  -h, --help          this help
TEXT
}

version=""
install_deps=1
while (($#)); do
  case "$1" in
    --version) [[ $# -ge 2 ]] || { echo "package.sh: --version needs a value" >&2; exit 2; }
               version="$2"; shift 2 ;;
    --no-deps) install_deps=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "package.sh: unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
done

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
((install_deps)) && bash scripts/install-deps.sh

project_version="$(sed -n 's/^project(NorvoTransferWS VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)"
if [[ -z "$project_version" ]]; then
  echo "package.sh: no 'project(NorvoTransferWS VERSION ...)' in CMakeLists.txt" >&2
  exit 1
fi
version="${version:-$project_version}"
if ! [[ "$version" =~ ^[0-9][A-Za-z0-9.+~]*$ ]]; then
  echo "package.sh: '$version' is not a Debian version of a native package" >&2
  exit 2
fi

# dpkg-buildpackage writes its results beside the source folder: build from a copy in
# build-deb/source so that they land in build-deb/. Copies keep their times (cp -a).
out="$root/build-deb"
src="$out/source"
rm -rf "$src"
mkdir -p "$src"
cp -a CMakeLists.txt src fuzz deploy debian "$src/"
rm -f "$out"/norvo-transfer_*
if [[ "$version" != "$project_version" ]]; then
  sed -i "s/^project(NorvoTransferWS VERSION [^ )]*/project(NorvoTransferWS VERSION $version/" \
    "$src/CMakeLists.txt"
fi
cat >"$src/debian/changelog" <<TEXT
norvo-transfer ($version) unstable; urgency=medium

  * NorvoTransferWS $version.

 -- NorvoTransferWS developers <norvo-transfer@lists.norvo.invalid>  $(date -R)
TEXT

# ccache: paths below the source root's parent are hashed relative to the build folder, so
# build-deb/source/obj-deb finds what build/ compiled. debhelper gives the build its own
# HOME, so name the cache itself.
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$(dirname "$root")"
  export CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir)}"
fi
jobs="$(nproc)"
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1 || {
  tail -n 40 "$out/build.log" >&2
  echo "package.sh: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
}

deb="$(ls "$out"/norvo-transfer_"$version"_*.deb)"
echo "$deb"
