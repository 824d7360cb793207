#!/usr/bin/env bash
# Times korvelin's listings and scans against their floors and peers on the corpus of
# make_corpus.sh (warm page cache), with hyperfine, and the peak memory of each run with GNU
# time. Results go to bench/results/.
#   bash bench/make_corpus.sh && bash bench/listing.sh [build-dir or korvelin binary]
# RUNS=n sets the least number of hyperfine runs of the folder and tree rows (default 30).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
bench_detach "$@"
bench_corpus_setup "${1:-}"
runs=${RUNS:-30}
echo "load before: $(bench_load)"

timed() {  # timed NAME HYPERFINE-ARGS...: one hyperfine run, exported as JSON
  name=$1
  shift
  hyperfine --style basic --export-json "$results/$name.json" "$@"
}

# same_output KORVELIN-ARGS -- FLOOR-ARGS: the floor writes korvelin's bytes, closing notice
# included, in the current directory; the run stops when it does not.
same_output() {
  local k=() f=()
  while [ "$1" != -- ]; do k+=("$1"); shift; done
  shift
  "$korvelin" "${k[@]}" </dev/null >"$results/korvelin.out"
  "$floor" "$@" . >"$results/floor.out"
  cmp "$results/korvelin.out" "$results/floor.out" ||
    { echo "floor_list $* does not write what korvelin ${k[*]} writes" >&2; exit 1; }
  echo "same bytes: korvelin ${k[*]} and floor_list $*"
}

# The 1,024-member archive listed by each program.
cd "$corpus/big"
export KORVELIN_DRIVE_C="$corpus/big"
# Simple commands: started without a shell, which times them more closely.
timed list -N --warmup 3 --min-runs 30 \
  -n "korvelin /L" "$korvelin BIG.ARC /L" \
  -n "arc l" "arc l BIG.ARC" \
  -n "nomarch -l" "nomarch -l BIG.ARC"

# 20,000 archives in one directory, listed both ways and as JSON Lines, beside the floor loop
# (one open, one read of the first block per archive, the lines through one buffer), the same
# with sixteen reader threads, and find | sort, which opens no file.
cd "$corpus/flat"
export KORVELIN_DRIVE_C="$corpus/flat"
same_output '*.ARC' /, -- -c
same_output '*.ARC' /L --
same_output '*.ARC' /, -- -c -j16
timed flat --warmup 3 --min-runs "$runs" \
  -n "korvelin /," "$korvelin '*.ARC' /," \
  -n "korvelin /L" "$korvelin '*.ARC' /L" \
  -n "korvelin /, --json" "$korvelin '*.ARC' /, --json" \
  -n "floor /," "$floor -c ." \
  -n "floor /L" "$floor ." \
  -n "16 readers /," "$floor -c -j16 ." \
  -n "find | sort" "find '$corpus/flat' -iname '*.arc' | sort"
timed flat_peer --runs 2 \
  -n "nomarch -l loop" "for f in *.ARC; do nomarch -l \"\$f\"; done"

# The tree of 2,000 directories: both listings with /S beside the floor loop over the same tree,
# a plain scan of every archive, find | sort and find piped to sixteen parallel readers.
cd "$corpus/tree"
export KORVELIN_DRIVE_C="$corpus/tree"
same_output '*.ARC' /, /S -- -c -S
same_output '*.ARC' /L /S -- -S
readers="find '$corpus/tree' -iname '*.arc' -type f -print0 | xargs -0 -P16 -n 64 head -qc 4096"
timed tree --warmup 3 --min-runs "$runs" \
  -n "korvelin /, /S" "$korvelin '*.ARC' /, /S" \
  -n "korvelin /L /S" "$korvelin '*.ARC' /L /S" \
  -n "floor /, /S" "$floor -c -S ." \
  -n "floor /L /S" "$floor -S ." \
  -n "korvelin /S" "$korvelin '*.ARC' /S" \
  -n "find tree | sort" "find '$corpus/tree' -iname '*.arc' | sort" \
  -n "find | 16 readers" "$readers"

# Peak resident memory in kilobytes of one run of each.
peak() {  # peak NAME DIRECTORY COMMAND...
  name=$1
  directory=$2
  shift 2
  kb=$(cd "$directory" && KORVELIN_DRIVE_C="$directory" /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)
  printf '%s\t%s\n' "$name" "$kb"
}
{
  peak "korvelin /L BIG.ARC (64 MB, 1,024 members)" "$corpus/big" "$korvelin" BIG.ARC /L
  peak "korvelin /L ONEMEG.ARC (1 MB)" "$corpus/big" "$korvelin" ONEMEG.ARC /L
  peak "korvelin /L HUGE.ARC (256 MB)" "$corpus/big" "$korvelin" HUGE.ARC /L
  peak "korvelin /A /T HUGE.ARC (256 MB)" "$corpus/big" "$korvelin" HUGE.ARC /A /T
  peak "korvelin /, flat (20,000 archives)" "$corpus/flat" "$korvelin" '*.ARC' /,
  peak "korvelin /, --json flat" "$corpus/flat" "$korvelin" '*.ARC' /, --json
  peak "korvelin /S tree (2,000 directories)" "$corpus/tree" "$korvelin" '*.ARC' /S
  peak "korvelin /L /S tree" "$corpus/tree" "$korvelin" '*.ARC' /L /S
  peak "arc l BIG.ARC" "$corpus/big" arc l BIG.ARC
  peak "nomarch -l BIG.ARC" "$corpus/big" nomarch -l BIG.ARC
} >"$results/memory.tsv"

python3 - "$results" <<'PY'
import json, os, sys
results = sys.argv[1]
median = {}
for run in ("list", "flat", "flat_peer", "tree"):
    with open(os.path.join(results, run + ".json")) as f:
        for r in json.load(f)["results"]:
            median[run, r["command"]] = r["median"] * 1000
cell = lambda text: text.replace("|", "\\|")
lines = ["| Row | Program | Median | Floor (or peer) | Median | Ratio | Goal |", "|---|---|---:|---|---:|---:|---|"]
for row, run, program, floor, goal in [
        ("/L of BIG.ARC", "list", "korvelin /L", "arc l", None),
        ("/, of 20,000 archives", "flat", "korvelin /,", "floor /,", 1.15),
        ("/L of 20,000 archives", "flat", "korvelin /L", "floor /L", 1.15),
        ("/, --json of 20,000 archives", "flat", "korvelin /, --json", "korvelin /,", 1.2),
        ("/, of 20,000 archives", "flat", "korvelin /,", "find | sort", 4),
        ("/L of 20,000 archives", "flat", "korvelin /L", "find | sort", 4),
        ("/, of 20,000 archives", "flat", "korvelin /,", "16 readers /,", None),
        ("/, /S of the tree", "tree", "korvelin /, /S", "floor /, /S", 1.15),
        ("/L /S of the tree", "tree", "korvelin /L /S", "floor /L /S", 1.15),
        ("/, /S of the tree", "tree", "korvelin /, /S", "find tree | sort", 4),
        ("/L /S of the tree", "tree", "korvelin /L /S", "find tree | sort", 4),
        ("/, /S of the tree", "tree", "korvelin /, /S", "find | 16 readers", None),
        ("/S scan of the tree", "tree", "korvelin /S", "find tree | sort", None)]:
    a, b = median[run, program], median[run, floor]
    met = "" if goal is None else ("%.2fx: %s" % (goal, "met" if a / b <= goal else "not met"))
    lines.append("| %s | %s | %.1f ms | %s | %.1f ms | %.2f | %s |" % (
        cell(row), cell(program), a, cell(floor), b, a / b, met))
loop = median["flat_peer", "nomarch -l loop"]
lines.append("")
lines.append("nomarch -l run on each of the 20,000 archives: %.0f ms, %.1f times korvelin /," % (
    loop, loop / median["flat", "korvelin /,"]))
lines += ["", "| Peak memory (GNU time) | KB |", "|---|---|"]
with open(os.path.join(results, "memory.tsv")) as f:
    for row in f:
        name, kb = row.rstrip("\n").split("\t")
        lines.append("| %s | %s |" % (name, kb))
with open(os.path.join(results, "listing.md"), "w") as f:
    f.write("\n".join(lines) + "\n")
print("\n".join(lines))
PY
echo "load after: $(bench_load)"
