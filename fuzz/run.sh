#!/bin/sh
# Builds the fuzz target TARGET (fuzz/targets/TARGET_fuzz.cpp) with clang++, libFuzzer, ASan and
# UBSan, and runs it for SECONDS on a copy of its seed corpus fuzz/corpus/TARGET. Exits non-zero on
# a crash, a leak, undefined behaviour or an input that takes longer than a few seconds (a hang).
#   fuzz/run.sh scan 60
set -eu
target=${1:?usage: fuzz/run.sh TARGET SECONDS}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
out="$root/fuzz-out/$target"

generator=""
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator="-G Ninja"; fi
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" $generator -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" -DKORVELIN_FUZZ=ON -DKORVELIN_TESTS=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-8}" --target "${target}_fuzz"

# Work on a copy: new inputs the fuzzer finds do not land in the repository.
rm -rf "$out"
mkdir -p "$out/corpus"
cp "$root/fuzz/corpus/$target"/* "$out/corpus/" 2>/dev/null || true
cd "$out"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/${target}_fuzz" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 \
  -max_len=70000 -print_final_stats=1 corpus
