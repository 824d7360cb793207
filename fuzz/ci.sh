#!/bin/sh
# Fuzzes every target (fuzz/targets/NAME_fuzz.cpp) for SECONDS each (default 60) with fuzz/run.sh,
# one after the other, and fails when any of them finds a crash, a leak, undefined behaviour or
# a hang. The inputs that fail stay in fuzz-out/NAME/ (crash-*, leak-*, timeout-*): minimize
# one with `build-fuzz/NAME_fuzz -minimize_crash=1 -runs=100000 FILE`, keep it in
# fuzz/findings/NAME/ and fix the fault; the test run replays that directory from then on.
#   fuzz/ci.sh        # about a minute per target
#   fuzz/ci.sh 10
# Needs clang++ and its fuzzer runtime (Debian: clang, libclang-rt-14-dev).
set -u
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
failed=""
mkdir -p "$root/fuzz-out"
for source in $(find "$root/fuzz/targets" -name '*_fuzz.cpp' | sort); do
  target=$(basename "$source" _fuzz.cpp)
  echo "== fuzzing $target for $seconds seconds"
  if ! sh "$root/fuzz/run.sh" "$target" "$seconds" >"$root/fuzz-out/$target.log" 2>&1; then
    echo "!! $target: finding in fuzz-out/$target/ (log: fuzz-out/$target.log)"
    grep -E 'ERROR|SUMMARY|check failed|runtime error' "$root/fuzz-out/$target.log" | head -5
    failed="$failed $target"
  else
    grep -E '^(Done|stat::number_of_executed_units)' "$root/fuzz-out/$target.log" | tail -1
  fi
done
if [ -n "$failed" ]; then
  echo "fuzzing found faults in:$failed"
  exit 1
fi
echo "fuzzing found nothing"
