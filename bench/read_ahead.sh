#!/usr/bin/env bash
# Read-ahead of the coming archives in the listings, cold and warm, side by side with the floors:
# the floor loop of the bench corpus scripts (floor_list.c: one archive at a time, and with
# sixteen reader threads), `find` piped to sixteen parallel readers of the same first blocks, and
# a build without the read-ahead (BASE, e.g. a build of the commit before it).
#   bash bench/read_ahead.sh CORPUS FLOOR_LIST KORVELIN [BASE]
# CORPUS holds flat/ (20,000 archives) and tree/ (2,000 folders of 10), as make_corpus.sh on the
# bench branch builds them; FLOOR_LIST is floor_list built from floor_list.c there. The cold rows
# drop the page cache before every run (`sync; echo 3 > /proc/sys/vm/drop_caches`, root only;
# skipped with a note where the machine refuses). RUNS (default 10 cold, 30 warm).
set -eu
corpus=$(realpath "$1") floor=$(realpath "$2") korvelin=$(realpath "$3") base=${4:+$(realpath "$4")}
runs=${RUNS:-10}
results=$(cd "$(dirname "$0")" && pwd)/results
mkdir -p "$results"
export TZ=UTC LC_ALL=C KORVELIN_LABEL_C=BENCH
if [ -z "${KORVELIN_BENCH_DETACHED:-}" ]; then
  KORVELIN_BENCH_DETACHED=1 exec setsid -w "$(command -v bash)" "$0" "$@"
fi
drop='sync; echo 3 > /proc/sys/vm/drop_caches'
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# The rows of one folder run: korvelin (and the base) against the floors, as NAME COMMAND pairs.
rows() {
  local where=$1 flags=$2 floor_flags=$3
  set -- -n "korvelin $flags" "$korvelin '*.ARC' $flags"
  [ -n "$base" ] && set -- "$@" -n "base $flags" "$base '*.ARC' $flags"
  set -- "$@" -n "floor $flags" "$floor -c $floor_flags ." -n "16 readers $flags" "$floor -c -j16 $floor_flags ."
  if [ "$where" = tree ]; then
    set -- "$@" -n "find | 16 readers" \
      "find '$corpus/tree' -iname '*.arc' -type f -print0 | xargs -0 -P16 -n 64 head -qc 4096"
  fi
  printf '%s\0' "$@"
}

for where in flat tree; do
  cd "$corpus/$where"
  export KORVELIN_DRIVE_C="$corpus/$where"
  if [ "$where" = flat ]; then flags="/,"; floor_flags=""; else flags="/, /S"; floor_flags="-S"; fi
  # The program's bytes do not change with the read-ahead.
  "$korvelin" '*.ARC' $flags > "$results/ra_$where.out"
  [ -n "$base" ] && { "$base" '*.ARC' $flags | cmp - "$results/ra_$where.out"; echo "same bytes as the base: $where"; }
  mapfile -d '' commands < <(rows "$where" "$flags" "$floor_flags")
  if sh -c "$drop" 2>/dev/null; then
    hyperfine --style basic --runs "$runs" --prepare "$drop" \
      --export-json "$results/ra_cold_$where.json" "${commands[@]}"
  else
    echo "note: the page cache cannot be dropped here: no cold rows"
  fi
  hyperfine --style basic --warmup 3 --runs "${WARM_RUNS:-30}" \
    --export-json "$results/ra_warm_$where.json" "${commands[@]}"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$results" <<'PY' | tee "$results/read_ahead.md"
import json, os, sys
results = sys.argv[1]
for mode in ("cold", "warm"):
    for where in ("flat", "tree"):
        path = os.path.join(results, "ra_%s_%s.json" % (mode, where))
        if not os.path.exists(path):
            continue
        rows = json.load(open(path))["results"]
        first = rows[0]["median"]
        print("| %s, %s | median | korvelin / row |" % (mode, where))
        print("|---|---:|---:|")
        for r in rows:
            print("| %s | %.0f ms | %.2f |" % (r["command"].replace("|", "\\|"), r["median"] * 1000,
                                              first / r["median"]))
        print()
PY
