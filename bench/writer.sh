#!/usr/bin/env bash
# Writing archives: /P and /I of a 256 MB archive of 1,024 stored members, beside cp of the
# same archive, the floor program floor_copy (the same outputs, with nothing but the creates,
# the copies through a 1 MB buffer, the end markers and the closes) and zipsplit of a stored zip
# of the same files, and /P and /I of a 1 GB archive of 1,024 stored members beside cp and the
# floor, all on one file system.
#
#   bash bench/writer.sh [build-dir or korvelin binary]
#
# Inputs are built once under bench/corpus/writer/ (the same bytes every time). Needs
# hyperfine, zip, zipsplit, python3 and GNU time (/usr/bin/time). RUNS=n sets the runs of the
# 256 MB rows (default 10); the 1 GB rows take 2 + RUNS / 2.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
bench_detach "$@"
program=$(bench_program "${1:-}")
floor=$(bench_floor floor_copy)
runs=${RUNS:-10}
work="$here/corpus/writer"

if [ ! -f "$work/BIG.ZIP" ]; then
  rm -rf "$work"
  mkdir -p "$work"
  python3 "$here/make_writer_corpus.py" "$work"
  (cd "$work/files" && zip -q -0 ../BIG.ZIP F*.DAT)
fi
[ -f "$work/GIG.ARC" ] || python3 "$here/make_writer_corpus.py" --gigabyte "$work"
echo "load before: $(bench_load)"
mkdir -p "$work/out"
cd "$work"

# The program sees the corpus directory as drive C:. Partitions of 2,100 KB: every member fits.
export KORVELIN_DRIVE_C="$work"
# Single quotes keep the backslashes from the shell that hyperfine starts.
partition() { echo "$program 'C:\\$1' 'C:\\OUT\\' /P2100 >/dev/null"; }
individual() { echo "$program 'C:\\$1' 'C:\\OUT\\' /I >/dev/null"; }
clean='rm -rf out && mkdir out && sync'

# The floor writes /P's outputs from the plan that korvelin /P /T prints, and checks here that
# they hold korvelin's bytes (the same files in the same order), as /I's do in archive order.
for archive in BIG GIG; do
  "$program" "C:\\$archive.ARC" 'C:\OUT\' /P2100 /T >"$work/plan_$archive.txt"
  for job in /P2100 /I; do
    plan=$([ "$job" = /I ] || echo "$work/plan_$archive.txt")
    sh -c "$clean" && "$program" "C:\\$archive.ARC" 'C:\OUT\' "$job" >/dev/null
    ours=$(cd out && ls | wc -l && cat $(ls) | md5sum)
    sh -c "$clean" && "$floor" "$archive.ARC" out $plan
    theirs=$(cd out && ls | wc -l && cat $(ls) | md5sum)
    [ "$ours" = "$theirs" ] || { echo "floor_copy $job of $archive.ARC differs" >&2; exit 1; }
  done
done

timed() {  # timed NAME RUNS HYPERFINE-ARGS...
  local name=$1 n=$2
  shift 2
  hyperfine --style basic --warmup 2 --runs "$n" --prepare "$clean" \
    --export-json "$work/$name.json" "$@"
}
timed partition "$runs" \
  --command-name cp "cp BIG.ARC out/BIG.ARC" \
  --command-name "korvelin /P2100" "$(partition BIG.ARC)" \
  --command-name floor "$floor BIG.ARC out $work/plan_BIG.txt" \
  --command-name zipsplit "zipsplit -q -n 2150400 -b out BIG.ZIP >/dev/null"
timed individual "$runs" \
  --command-name cp "cp BIG.ARC out/BIG.ARC" \
  --command-name "korvelin /I" "$(individual BIG.ARC)" \
  --command-name floor "$floor BIG.ARC out"
big_runs=$((2 + runs / 2))
timed partition_1g "$big_runs" \
  --command-name cp "cp GIG.ARC out/GIG.ARC" \
  --command-name "korvelin /P2100" "$(partition GIG.ARC)" \
  --command-name floor "$floor GIG.ARC out $work/plan_GIG.txt"
timed individual_1g "$big_runs" \
  --command-name cp "cp GIG.ARC out/GIG.ARC" \
  --command-name "korvelin /I" "$(individual GIG.ARC)" \
  --command-name floor "$floor GIG.ARC out"

for archive in BIG.ARC GIG.ARC; do
  for job in /P2100 /I; do
    sh -c "$clean"
    kb=$(/usr/bin/time -v "$program" "C:\\$archive" 'C:\OUT\' "$job" 2>&1 >/dev/null |
      sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p')
    printf '%s\t%s\t%s\n' "$archive" "$job" "$kb"
  done
done >"$work/memory.tsv"
sh -c "$clean"

mkdir -p "$here/results"
python3 - "$work" <<'PY' | tee "$here/results/writer.md"
import json, os, sys
work = sys.argv[1]
zip_bytes = os.path.getsize(os.path.join(work, "BIG.ZIP"))
arc_bytes = os.path.getsize(os.path.join(work, "BIG.ARC"))
print("| Row | Program | Median | cp | Ratio | Floor | Against floor | Goal |")
print("|---|---|---:|---:|---:|---:|---:|---|")
notes = []
for name, size in (("partition", "256 MB"), ("individual", "256 MB"),
                   ("partition_1g", "1 GB"), ("individual_1g", "1 GB")):
    results = json.load(open(os.path.join(work, name + ".json")))["results"]
    medians = {r["command"]: r["median"] * 1000 for r in results}
    base = medians["cp"]
    for command, median in medians.items():
        if command in ("cp", "floor"):
            continue
        if command == "zipsplit":
            per_byte = (medians["korvelin /P2100"] / arc_bytes) / (median / zip_bytes)
            notes.append("zipsplit of the 256 MB stored zip: %.1f ms, %.2f times cp; per byte "
                         "korvelin /P takes %.2f of its time" % (median, median / base, per_byte))
            continue
        met = "1.15x: %s" % ("met" if median / base <= 1.15 else "not met")
        floor = medians["floor"]
        print("| %s of %s | %s | %.1f ms | %.1f ms | %.2f | %.1f ms | %.2f | %s |" % (
            command.split()[1], size, command, median, base, median / base, floor,
            median / floor, met))
print()
for note in notes:
    print(note)
for row in open(os.path.join(work, "memory.tsv")):
    archive, job, kb = row.split()
    print("peak memory of korvelin %s %s: %s KB" % (job, archive, kb))
PY
echo "load after: $(bench_load)"
