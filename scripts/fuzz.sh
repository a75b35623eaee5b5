#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# LeakSanitizer) in build-fuzz and runs each for FUZZ_SECONDS seconds (default 60), starting
# from a copy of its seed corpus and regression cases; the repository is never written.
#
#   FUZZ_SECONDS=300 scripts/fuzz.sh                # every target, five minutes each
#   FUZZ_TARGETS="soap_decode multipart" scripts/fuzz.sh
#
# Findings go to build-fuzz/crashes/<target>/, each run's output to build-fuzz/logs/<target>.log,
# the grown corpus to build-fuzz/corpus/<target>/. One summary line per target; the exit
# status is non-zero when any target found a crash, leak, timeout or out-of-memory case.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

seconds=${FUZZ_SECONDS:-60}
build=$root/build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DNORVO_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

if [[ -n ${FUZZ_TARGETS:-} ]]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  # Every target has a seed corpus folder of its name.
  targets=()
  for seeds in fuzz/corpus/*/; do
    targets+=("$(basename "$seeds")")
  done
fi

mkdir -p "$build/logs"
# The CGI target works in a scratch folder below this one, on tmpfs where possible; removed
# here even when a crash has ended the target before its own clean-up.
scratch=$(mktemp -d -p /dev/shm norvo-fuzz-run.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
summary=()
for target in "${targets[@]}"; do
  program=$build/fuzz/fuzz_$target
  [[ -x $program ]] || { echo "fuzz.sh: no target $target" >&2; exit 2; }

  # A fresh copy of the seeds and regression cases: the fuzzer adds to the corpus it runs on.
  corpus=$build/corpus/$target
  rm -rf "$corpus"
  mkdir -p "$corpus"
  for seeds in "fuzz/corpus/$target" "fuzz/regressions/$target"; do
    [[ -d $seeds ]] && cp -- "$seeds"/* "$corpus"/ 2>/dev/null || true
  done
  crashes=$build/crashes/$target
  rm -rf "$crashes"
  mkdir -p "$crashes"
  options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
           -artifact_prefix="$crashes/")
  dict=fuzz/${target/cgi_large_request/cgi_request}.dict
  [[ -f $dict ]] && options+=(-dict="$root/$dict")

  log=$build/logs/$target.log
  echo "fuzz.sh: $target for ${seconds}s" >&2
  status=0
  NORVO_FUZZ_SCRATCH=$scratch "$program" "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?

  executions=$(awk '/^stat::number_of_executed_units:/ {print $2}' "$log" | tail -n 1)
  files=$(find "$corpus" -type f | wc -l)
  bytes=$(du -sb "$corpus" | cut -f1)
  findings=$(find "$crashes" -type f -printf '%f\n' | sed 's/-.*//' | sort | uniq -c |
             awk '{printf "%s%s x%s", sep, $2, $1; sep=", "}')
  if ((status == 0)) && [[ -z $findings ]]; then
    result=ok
  else
    failed=1
    result="FAILED (exit $status${findings:+; $findings}) see $log"
  fi
  summary+=("$(printf '%-17s executions %10s  corpus %5s files %8s bytes  %s' \
    "$target" "${executions:-?}" "$files" "$bytes" "$result")")
done

printf '%s\n' "${summary[@]}"
exit "$failed"
