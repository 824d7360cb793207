#!/usr/bin/env bash
# The listings with a cold page cache, as when a collection is read for the first time: the
# caches are dropped (`sync; echo 3 > /proc/sys/vm/drop_caches`, hyperfine's --prepare) before
# every run. Needs root; where the machine refuses the drop, the script says so and skips.
#   bash bench/make_corpus.sh && bash bench/cold.sh [build-dir or korvelin binary]
# RUNS=n sets hyperfine's runs (default 10). Results go to bench/results/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
bench_detach "$@"
bench_corpus_setup "${1:-}"
runs=${RUNS:-10}

drop='sync; echo 3 > /proc/sys/vm/drop_caches'
if ! sh -c "$drop" 2>/dev/null; then
  echo "note: this machine does not let the page cache be dropped (needs root, and a kernel" \
    "that allows it): the cold-cache rows are skipped"
  exit 0
fi
echo "load before: $(bench_load)"

# /, of the 20,000 archives of one folder: the floor loop, reading one archive at a time, and the
# same with sixteen reader threads (the lines are the same bytes; listing.sh checks them).
cd "$corpus/flat"
export KORVELIN_DRIVE_C="$corpus/flat"
hyperfine --style basic --warmup 1 --runs "$runs" --prepare "$drop" \
  --export-json "$results/cold_flat.json" \
  -n "korvelin /," "$korvelin '*.ARC' /," \
  -n "floor /," "$floor -c ." \
  -n "16 readers /," "$floor -c -j16 ." \
  -n "find | sort" "find '$corpus/flat' -iname '*.arc' | sort"

# /, /S of the tree: the same floors over the tree, and find piped to sixteen parallel readers
# of the first blocks.
cd "$corpus/tree"
export KORVELIN_DRIVE_C="$corpus/tree"
readers="find '$corpus/tree' -iname '*.arc' -type f -print0 | xargs -0 -P16 -n 64 head -qc 4096"
hyperfine --style basic --warmup 1 --runs "$runs" --prepare "$drop" \
  --export-json "$results/cold_tree.json" \
  -n "korvelin /, /S" "$korvelin '*.ARC' /, /S" \
  -n "floor /, /S" "$floor -c -S ." \
  -n "16 readers /, /S" "$floor -c -S -j16 ." \
  -n "find | 16 readers" "$readers"

# One CPU, cold: the program on one CPU beside the plain floor and, when FLOOR_URING names it,
# a floor that submits the opens and reads of a folder in batches through io_uring (built apart:
# it needs liburing; run as `FLOOR_URING=/path/to/floor_uring bash bench/cold.sh`). Its output
# equals floor_list's -w run output, not korvelin's: the row compares time and CPU only.
cpu=$(taskset -pc $$ | sed 's/.*: //' | cut -d, -f1 | cut -d- -f1)
cd "$corpus/flat"
export KORVELIN_DRIVE_C="$corpus/flat"
set -- -n "korvelin /, on 1 CPU" "taskset -c $cpu $korvelin '*.ARC' /," \
  -n "floor /, on 1 CPU" "taskset -c $cpu $floor -c ."
if [ -n "${FLOOR_URING:-}" ]; then
  set -- "$@" -n "io_uring floor on 1 CPU" "taskset -c $cpu $FLOOR_URING -D -k -W -b 256 ."
fi
hyperfine --style basic --warmup 1 --runs "$runs" --prepare "$drop" \
  --export-json "$results/cold_one_cpu.json" "$@"

python3 - "$results" <<'PY' | tee "$results/cold.md"
import json, os, sys
results = sys.argv[1]
median = {}
for run in ("cold_flat", "cold_tree"):
    with open(os.path.join(results, run + ".json")) as f:
        for r in json.load(f)["results"]:
            median[run, r["command"]] = r["median"] * 1000
cell = lambda text: text.replace("|", "\\|")
print("| Row (cold cache) | Program | Median | Floor | Median | Ratio | Goal |")
print("|---|---|---:|---|---:|---:|---|")
for row, run, program, floor, goal in [
        ("/, of 20,000 archives", "cold_flat", "korvelin /,", "16 readers /,", 1.3),
        ("/, of 20,000 archives", "cold_flat", "korvelin /,", "floor /,", None),
        ("/, /S of the tree", "cold_tree", "korvelin /, /S", "find | 16 readers", 1.3),
        ("/, /S of the tree", "cold_tree", "korvelin /, /S", "16 readers /, /S", None),
        ("/, /S of the tree", "cold_tree", "korvelin /, /S", "floor /, /S", None)]:
    a, b = median[run, program], median[run, floor]
    met = "" if goal is None else ("%.2fx: %s" % (goal, "met" if a / b <= goal else "not met"))
    print("| %s | %s | %.0f ms | %s | %.0f ms | %.2f | %s |" % (
        cell(row), cell(program), a, cell(floor), b, a / b, met))
print()
print("find | sort of the folder, cold: %.0f ms" % median["cold_flat", "find | sort"])
print()
with open(os.path.join(results, "cold_one_cpu.json")) as f:
    rows = json.load(f)["results"]
first = rows[0]
print("| One CPU, cold | Median | CPU (user+sys) | Median / korvelin's | CPU / korvelin's |")
print("|---|---:|---:|---:|---:|")
for r in rows:
    cpu = r["user"] + r["system"]
    print("| %s | %.0f ms | %.0f ms | %.2f | %.2f |" % (
        r["command"], r["median"] * 1000, cpu * 1000, r["median"] / first["median"],
        cpu / (first["user"] + first["system"])))
PY
echo "load after: $(bench_load)"
