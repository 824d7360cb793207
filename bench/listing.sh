#!/bin/sh
# Times korvelin's listings and scans against the peers on the corpus of make_corpus.sh, with
# hyperfine, and the peak memory of each run with GNU time. Results go to bench/results/.
#   bench/make_corpus.sh && bench/listing.sh [path/to/korvelin]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
korvelin=$(realpath "${1:-$here/../build/korvelin}")
corpus="$here/corpus"
results="$here/results"
[ -f "$corpus/big/BIG.ARC" ] || { echo "run bench/make_corpus.sh first" >&2; exit 1; }
mkdir -p "$results"
export TZ=UTC LC_ALL=C KORVELIN_LABEL_C=BENCH

# Without a controlling terminal the program's screen clear and tone go nowhere, so they
# neither disturb hyperfine's display nor cost time that no redirected run would spend.
if [ -z "${KORVELIN_BENCH_DETACHED:-}" ]; then
  KORVELIN_BENCH_DETACHED=1 exec setsid -w "$0" "$@"
fi

timed() {  # timed NAME HYPERFINE-ARGS...: one hyperfine run, exported as JSON
  name=$1
  shift
  hyperfine --style basic --export-json "$results/$name.json" "$@"
}

# The 1,024-member archive listed by each program.
cd "$corpus/big"
export KORVELIN_DRIVE_C="$corpus/big"
# Simple commands: started without a shell, which times them more closely.
timed list -N --warmup 3 --min-runs 30 \
  -n "korvelin /L" "$korvelin BIG.ARC /L" \
  -n "arc l" "arc l BIG.ARC" \
  -n "nomarch -l" "nomarch -l BIG.ARC"

# 20,000 archives in one directory, listed comma-delimited; find | sort opens no file.
cd "$corpus/flat"
export KORVELIN_DRIVE_C="$corpus/flat"
timed flat --warmup 2 --min-runs 10 \
  -n "korvelin /," "$korvelin '*.ARC' /," \
  -n "find | sort" "find '$corpus/flat' -iname '*.arc' | sort"
timed flat_peer --runs 2 \
  -n "nomarch -l loop" "for f in *.ARC; do nomarch -l \"\$f\"; done"

# The tree of 2,000 directories: a plain scan of every archive against finding them.
cd "$corpus/tree"
export KORVELIN_DRIVE_C="$corpus/tree"
timed tree --warmup 2 --min-runs 10 \
  -n "korvelin /S" "$korvelin '*.ARC' /S" \
  -n "find" "find '$corpus/tree' -iname '*.arc'"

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
  peak "korvelin /S tree (2,000 directories)" "$corpus/tree" "$korvelin" '*.ARC' /S
  peak "korvelin /L /S tree" "$corpus/tree" "$korvelin" '*.ARC' /L /S
  peak "arc l BIG.ARC" "$corpus/big" arc l BIG.ARC
  peak "nomarch -l BIG.ARC" "$corpus/big" nomarch -l BIG.ARC
} >"$results/memory.tsv"

python3 - "$results" <<'PY'
import json, os, sys
results = sys.argv[1]
median = {}
for name in ("list", "flat", "flat_peer", "tree"):
    with open(os.path.join(results, name + ".json")) as f:
        for r in json.load(f)["results"]:
            median[r["command"]] = r["median"]
ms = lambda c: "%.1f ms" % (median[c] * 1000)
rows = [("korvelin /L of BIG.ARC", "korvelin /L"), ("arc l", "arc l"), ("nomarch -l", "nomarch -l"),
        ("korvelin /, of 20,000 archives", "korvelin /,"), ("nomarch -l on each", "nomarch -l loop"),
        ("find DIR -iname '*.arc' | sort", "find | sort"),
        ("korvelin /S scan of the tree", "korvelin /S"), ("find TREE -iname '*.arc'", "find")]
cell = lambda text: text.replace("|", "\\|")
lines = ["| Run | Median |", "|---|---|"] + ["| %s | %s |" % (cell(label), ms(c)) for label, c in rows]
ratio = lambda a, b: median[a] / median[b]
lines += ["", "| Goal | Ratio | Met |", "|---|---|---|"]
for goal, value, met in [
        ("/L at least 1.5x faster than arc l", ratio("arc l", "korvelin /L"), ratio("arc l", "korvelin /L") >= 1.5),
        ("/, at least 50x faster than the nomarch loop", ratio("nomarch -l loop", "korvelin /,"), ratio("nomarch -l loop", "korvelin /,") >= 50),
        ("/, within 5x of find | sort", ratio("korvelin /,", "find | sort"), ratio("korvelin /,", "find | sort") <= 5),
        ("/S within 3x of find", ratio("korvelin /S", "find"), ratio("korvelin /S", "find") <= 3)]:
    lines.append("| %s | %.2fx | %s |" % (cell(goal), value, "yes" if met else "no"))
lines += ["", "| Peak memory (GNU time) | KB |", "|---|---|"]
with open(os.path.join(results, "memory.tsv")) as f:
    for row in f:
        name, kb = row.rstrip("\n").split("\t")
        lines.append("| %s | %s |" % (name, kb))
with open(os.path.join(results, "summary.md"), "w") as f:
    f.write("\n".join(lines) + "\n")
print("\n".join(lines))
PY
