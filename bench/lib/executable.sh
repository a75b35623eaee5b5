# Sourced by the whole-process benchmarks: sets root, build and exe, building the program
# (Release) into the build folder given as the first argument, or build-bench, if missing.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
exe=$build/NorvoTransferWS
if [[ ! -x $exe ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target NorvoTransferWS >/dev/null
fi
