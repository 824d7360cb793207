#!/usr/bin/env bash
# Peak memory (maximum resident set size, /usr/bin/time -v) of korvelin over folders of 1,000,
# 10,000 and 100,000 small archives (bench/corpus/mem/, made by make_corpus.sh): whether the
# peak stays flat as the folder grows. Each figure is the least of RUNS runs (default 3), so that
# a stray run does not count; the floor loop's peak is given beside it.
#   bash bench/make_corpus.sh && bash bench/memory.sh [build-dir or korvelin binary]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
bench_detach "$@"
bench_corpus_setup "${1:-}"
runs=${RUNS:-3}

peak_kb() {  # peak_kb COMMAND...: the least maximum RSS of the runs, in KB
  local best= kb
  for _ in $(seq "$runs"); do
    kb=$(/usr/bin/time -v "$@" 2>&1 >/dev/null </dev/null |
      sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p')
    if [ -z "$best" ] || [ "$kb" -lt "$best" ]; then best=$kb; fi
  done
  echo "$best"
}

{
  printf '| Archives in the folder | korvelin /, | korvelin /L | korvelin (scan only) | floor /, |\n'
  printf '|---:|---:|---:|---:|---:|\n'
  for n in 1000 10000 100000; do
    folder="$corpus/mem/N$n"
    cd "$folder"
    export KORVELIN_DRIVE_C="$folder"
    printf '| %s | %s KB | %s KB | %s KB | %s KB |\n' "$n" \
      "$(peak_kb "$korvelin" '*.ARC' /,)" "$(peak_kb "$korvelin" '*.ARC' /L)" \
      "$(peak_kb "$korvelin" '*.ARC')" "$(peak_kb "$floor" -c .)"
  done
} | tee "$results/memory.md"

# With a cold cache the read-ahead's threads start (up to 16): their stacks, what they allocate and
# the large folder's warming add to the peak. The caches are dropped before each run (root only).
drop='sync; echo 3 > /proc/sys/vm/drop_caches'
if sh -c "$drop" 2>/dev/null; then
  folder="$corpus/mem/N100000"
  cd "$folder"
  export KORVELIN_DRIVE_C="$folder"
  cold=
  for _ in $(seq "$runs"); do
    sh -c "$drop"
    cold="$cold $(/usr/bin/time -v "$korvelin" '*.ARC' /, 2>&1 >/dev/null </dev/null |
      sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p')"
  done
  echo "cold /, of 100,000 archives, peak of each run (KB):$cold" | tee -a "$results/memory.md"
else
  echo "note: the page cache cannot be dropped here (needs root): the cold row is skipped"
fi

python3 - "$results/memory.md" <<'PY'
import re, sys
lines = open(sys.argv[1]).read().splitlines()
rows = [l for l in lines if re.match(r"\| \d", l)]
first = [int(x) for x in re.findall(r"(\d+) KB", rows[0])]
last = [int(x) for x in re.findall(r"(\d+) KB", rows[-1])]
for name, a, b in zip(["korvelin /,", "korvelin /L", "korvelin scan", "floor /,"], first, last):
    print("%-14s grows %6.1f bytes per archive from 1,000 to 100,000 archives" % (
        name, (b - a) * 1024 / 99000))
worst = max(last[:3])
print("korvelin's peak at 100,000 archives: %d KB; goal at most 4,096 KB: %s" % (
    worst, "met" if worst <= 4096 else "not met"))
for l in lines:
    if l.startswith("cold "):
        cold = [int(x) for x in l.split(":")[1].split()]
        print("cold /, at 100,000 archives: %d to %d KB; goal at most 4,096 KB: %s" % (
            min(cold), max(cold), "met" if max(cold) <= 4096 else "not met"))
PY
