#!/usr/bin/env bash
# /, of the 20,000 archives of flat/ with a warm cache, the process held to 1, 2 and 4 CPUs by
# `taskset` and on every CPU, side by side with the floor loop (floor_list.c) in the same
# hyperfine run, and a second program (BASE) when given; then the CPU time of each on every CPU.
#   bash bench/make_corpus.sh && bash bench/small_machines.sh [korvelin] [BASE]
# RUNS=n sets hyperfine's runs (default 30). Results go to bench/results/small_machines.md.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
bench_detach "$@"
bench_corpus_setup "${1:-}"
base=${2:+$(realpath "$2")}
runs=${RUNS:-30}
cd "$corpus/flat"
export KORVELIN_DRIVE_C="$corpus/flat"
echo "load before: $(bench_load)"
all=$(taskset -pc $$ | sed 's/.*: //')
first=$(echo "$all" | cut -d, -f1 | cut -d- -f1)
for cpus in 1 2 4 all; do
  if [ "$cpus" = all ]; then set_=$all; else set_="$first-$((first + cpus - 1))"; fi
  set -- -n "korvelin /," "taskset -c $set_ $korvelin '*.ARC' /,"
  [ -n "$base" ] && set -- "$@" -n "base /," "taskset -c $set_ $base '*.ARC' /,"
  set -- "$@" -n "floor /," "taskset -c $set_ $floor -c ."
  hyperfine --style basic --warmup 3 --runs "$runs" --export-json "$results/small_$cpus.json" "$@"
done
echo "load after: $(bench_load)"
python3 - "$results" <<'PY' | tee "$results/small_machines.md"
import json, os, sys
results = sys.argv[1]
print("| CPUs | Program | Median | Slowest | Median / floor's | Slowest / floor's median | CPU (user+sys) / floor's |")
print("|---|---|---:|---:|---:|---:|---:|")
for cpus in ("1", "2", "4", "all"):
    rows = json.load(open(os.path.join(results, "small_%s.json" % cpus)))["results"]
    floor = [r for r in rows if r["command"] == "floor /,"][0]
    fcpu = floor["user"] + floor["system"]
    for r in rows:
        cpu = r["user"] + r["system"]
        print("| %s | %s | %.1f ms | %.1f ms | %.2f | %.2f | %.2f |" % (
            cpus, r["command"], r["median"] * 1000, max(r["times"]) * 1000,
            r["median"] / floor["median"], max(r["times"]) / floor["median"], cpu / fcpu))
PY
