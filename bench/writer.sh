#!/bin/sh
# Writing archives: /P and /I of a 256 MB archive of 1,024 stored members, beside cp of the
# same archive and zipsplit of a stored zip of the same files, all on one file system.
#
#   bench/writer.sh [path/to/korvelin]      (default: build/korvelin)
#
# Inputs are built once under bench/corpus/writer/ (the same bytes every time). Needs
# hyperfine, zip, zipsplit, python3 and GNU time (/usr/bin/time).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../build/korvelin}")
work="$here/corpus/writer"

if [ ! -f "$work/BIG.ARC" ]; then
  rm -rf "$work"
  mkdir -p "$work"
  python3 "$here/make_writer_corpus.py" "$work"
  (cd "$work/files" && zip -q -0 ../BIG.ZIP F*.DAT)
fi
mkdir -p "$work/out"
cd "$work"

# The program sees the corpus directory as drive C:. Partitions of 2,100 KB: every member fits.
export KORVELIN_DRIVE_C="$work"
# Single quotes keep the backslashes from the shell that hyperfine starts.
partition="$program 'C:\\BIG.ARC' 'C:\\OUT\\' /P2100"
individual="$program 'C:\\BIG.ARC' 'C:\\OUT\\' /I"
clean='rm -rf out && mkdir out && sync'

hyperfine --warmup 2 --runs 10 --prepare "$clean" --export-json "$work/partition.json" \
  --command-name cp "cp BIG.ARC out/BIG.ARC" \
  --command-name "korvelin /P2100" "$partition >/dev/null" \
  --command-name zipsplit "zipsplit -q -n 2150400 -b out BIG.ZIP >/dev/null"

hyperfine --warmup 2 --runs 10 --prepare "$clean" --export-json "$work/individual.json" \
  --command-name cp "cp BIG.ARC out/BIG.ARC" \
  --command-name "korvelin /I" "$individual >/dev/null"

for job in /P2100 /I; do
  sh -c "$clean"
  printf 'peak memory of korvelin %s: ' "$job"
  /usr/bin/time -f "%M KB" "$program" 'C:\BIG.ARC' 'C:\OUT\' "$job" >/dev/null
done
sh -c "$clean"

python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
zip_bytes = os.path.getsize(os.path.join(work, "BIG.ZIP"))
arc_bytes = os.path.getsize(os.path.join(work, "BIG.ARC"))
for name in ("partition", "individual"):
    results = json.load(open(os.path.join(work, name + ".json")))["results"]
    medians = {r["command"]: r["median"] for r in results}
    base = medians["cp"]
    for command, median in medians.items():
        line = "%-18s median %8.1f ms  %.2fx cp" % (command, median * 1000, median / base)
        if command == "zipsplit":
            korvelin = medians["korvelin /P2100"] / arc_bytes
            line += "  (per byte: korvelin /P is %.2fx zipsplit)" % (korvelin / (median / zip_bytes))
        print(line)
PY
