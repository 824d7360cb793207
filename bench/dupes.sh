#!/usr/bin/env bash
# Speed of the duplicate jobs against their floors, with hyperfine.
#
#   /DD /T of a 1,024-member archive against a directory of the 1,024 files
#   (512 identical, the others differing in size, date or time), upper-case
#   and lower-case host names, against `stat` of the same names; and against
#   a directory of 100,000 files, against `stat` plus one `ls -f` listing; and /DD /T of the
#   64 MB archive below against its own 1,024 files, every stored member compared byte for byte.
#
#   /DA removing half the members of a 64 MB archive (`arc as` of 1,024 files
#   of 64 KB), with and without its flush to disk, against `arc d` removing
#   the same members from a copy: the two calls of 256 names that 512 names
#   need (arc d fails beyond about 400), and one call of 256.
#
#   Beside each, the floor program floor_dupes.c (cc -O2): the same report bytes and the same
#   files left, with the least work (one stat per member, and for a file that agrees in size,
#   date and time one open, read and close to compare its CRC-16, and for a stored member, as
#   all of these are, one read of the member's data in the archive per read of the file to
#   compare the bytes; /DA one in-kernel copy per run of kept members, a flush and a rename). The
#   script checks both with cmp before it times them.
#
# Usage: bash bench/dupes.sh [build-dir or korvelin binary]   (RUNS=n sets hyperfine's runs)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
bin=$(bench_program "${1:-}")
floor=$(bench_floor floor_dupes)
bench_detach "$@"
runs=${RUNS:-30}
results=$here/results
mkdir -p "$results"
work=$(mktemp -d "${TMPDIR:-/tmp}/korvelin-dupes.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TZ=UTC
export KORVELIN_DRIVE_C=$work
echo "load before: $(bench_load)"
cd "$work"

# Files with fixed contents and an even-second time stamp, so that the archive's
# packed time equals the files' own.
python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
rng = random.Random(1991)
stamp = 1577880000  # 2020-01-01 12:00:00 UTC
def make(directory, name, size):
    path = os.path.join(work, directory, name)
    with open(path, "wb") as f:
        f.write(rng.randbytes(size))
    os.utime(path, (stamp, stamp))
for d in ("small", "big", "many", "E"):
    os.makedirs(os.path.join(work, d), exist_ok=True)
for i in range(1024):
    make("small", "F%04d.TXT" % i, 200 + i)
    make("big", "B%04d.BIN" % i, 65536)
for i in range(100000):
    open(os.path.join(work, "many", "N%06d.DAT" % i), "wb").close()
PY

# arc is given at most 256 names per call.
add_in_batches() {  # archive, directory, names...
  local archive=$1 dir=$2
  shift 2
  (cd "$dir" && while (($#)); do
    arc as "$archive" "${@:1:256}" > /dev/null
    shift $(($# < 256 ? $# : 256))
  done)
}
mkdir -p A
mapfile -t small < <(cd small && ls)
mapfile -t big < <(cd big && ls)
add_in_batches "$work/A/DUPES.ARC" small "${small[@]}"
add_in_batches "$work/A/BIG.ARC" big "${big[@]}"

# The comparison directories: D1 upper-case names, D2 lower-case, D3 with 100,000 more files.
# Of the odd-numbered files a third differ in size, a third in date, a third in time.
cp -a small D1
for ((i = 1; i < 1024; i += 2)); do
  f=D1/${small[i]}
  case $((i % 6)) in
    1) printf x >> "$f"; touch -d @1577880000 "$f" ;;
    3) touch -d @1577793600 "$f" ;;
    5) touch -d @1577880004 "$f" ;;
  esac
done
mkdir D2
for f in "${small[@]}"; do cp -a "D1/$f" "D2/${f,,}"; done
mv many D3
cp -a D1/. D3/
printf "$work/D1/%s\n" "${small[@]}" > names_upper
printf "$work/D2/%s\n" "${small[@],,}" > names_lower
printf "$work/D3/%s\n" "${small[@]}" > names_many

# /DA removes the even-numbered members: their files are in E, unchanged.
removed=()
for ((i = 0; i < 1024; i += 2)); do removed+=("${big[i]}"); cp -a "big/${big[i]}" E/; done
first=${removed[*]:0:256}
second=${removed[*]:256:256}

# The floor writes what korvelin writes and leaves the same files.
same() {  # same LABEL: compares k.out with f.out, and k.state with f.state
  cmp -s k.out f.out && cmp -s k.state f.state ||
    { echo "floor_dupes differs from korvelin: $1" >&2; exit 1; }
  echo "same bytes and files: $1"
}
for d in D1 D2 D3; do
  "$bin" 'C:\A\DUPES.ARC' "C:\\$d\\" /DD /T </dev/null >k.out
  "$floor" -t A/DUPES.ARC 'C:\A\DUPES.ARC' $d "C:\\$d\\" >f.out
  ls $d | md5sum >k.state && cp k.state f.state
  same "/DD /T of $d"
done
# The stored members of 64 KB against their own files, every one compared byte for byte.
"$bin" 'C:\A\BIG.ARC' 'C:\BIG\' /DD /T </dev/null >k.out
"$floor" -t A/BIG.ARC 'C:\A\BIG.ARC' big 'C:\BIG\' >f.out
ls big | md5sum >k.state && cp k.state f.state
same "/DD /T of BIG.ARC"
cp -a D1 W && "$bin" 'C:\A\DUPES.ARC' 'C:\W\' /DD </dev/null >k.out && ls W >k.state && rm -rf W
cp -a D1 W && "$floor" A/DUPES.ARC 'C:\A\DUPES.ARC' W 'C:\W\' >f.out && ls W >f.state && rm -rf W
same "/DD of D1"
cp A/BIG.ARC A/W.ARC && "$bin" 'C:\A\W.ARC' 'C:\E\' /DA </dev/null >k.out
{ md5sum <A/W.ARC && ls A; } >k.state
cp A/BIG.ARC A/W.ARC && "$floor" -a A/W.ARC 'C:\A\W.ARC' E 'C:\E\' >f.out
{ md5sum <A/W.ARC && ls A; } >f.state
same "/DA of W.ARC"

hyperfine -N --warmup 3 --runs "$runs" --export-json "$results/dupes_dd.json" \
  -n "stat of 1,024 names (floor)" "xargs -a $work/names_upper stat -c %s" \
  -n "/DD /T" "$bin 'C:\\A\\DUPES.ARC' 'C:\\D1\\' /DD /T" \
  -n "/DD /T --json" "$bin 'C:\\A\\DUPES.ARC' 'C:\\D1\\' /DD /T --json" \
  -n "floor /DD /T" "$floor -t $work/A/DUPES.ARC 'C:\\A\\DUPES.ARC' $work/D1 'C:\\D1\\'" \
  -n "stat of 1,024 lower-case names (floor)" "xargs -a $work/names_lower stat -c %s" \
  -n "/DD /T, lower-case files" "$bin 'C:\\A\\DUPES.ARC' 'C:\\D2\\' /DD /T" \
  -n "floor /DD /T, lower-case files" "$floor -t $work/A/DUPES.ARC 'C:\\A\\DUPES.ARC' $work/D2 'C:\\D2\\'" \
  -n "stat of 1,024 names in 101,024 + ls -f (floor)" \
  "sh -c 'xargs -a $work/names_many stat -c %s > /dev/null && ls -f $work/D3 > /dev/null'" \
  -n "/DD /T, 101,024 files" "$bin 'C:\\A\\DUPES.ARC' 'C:\\D3\\' /DD /T" \
  -n "floor /DD /T, 101,024 files" "$floor -t $work/A/DUPES.ARC 'C:\\A\\DUPES.ARC' $work/D3 'C:\\D3\\'" \
  -n "/DD /T, 1,024 stored members of 64 KB" "$bin 'C:\\A\\BIG.ARC' 'C:\\BIG\\' /DD /T" \
  -n "floor /DD /T, 1,024 stored members of 64 KB" \
  "$floor -t $work/A/BIG.ARC 'C:\\A\\BIG.ARC' $work/big 'C:\\BIG\\'" \
  --output=null

# The copy is on the disk before each run, so that no run pays for the last one's writes.
copy="sh -c 'cp $work/A/BIG.ARC $work/A/W.ARC && sync'"
unflushed="strace -f --seccomp-bpf -e trace=fsync,fdatasync -e inject=fsync,fdatasync:retval=0 -o /dev/null"
hyperfine -N --warmup 2 --runs "$runs" --export-json "$results/dupes_da.json" \
  --prepare "$copy" -n "/DA (flushed)" "$bin 'C:\\A\\W.ARC' 'C:\\E\\' /DA" \
  --prepare "$copy" -n "floor /DA" "$floor -a $work/A/W.ARC 'C:\\A\\W.ARC' $work/E 'C:\\E\\'" \
  --prepare "$copy" -n "/DA (flush skipped)" "$unflushed $bin 'C:\\A\\W.ARC' 'C:\\E\\' /DA" \
  --prepare "$copy" -n "arc d, two calls of 256" \
  "sh -c 'arc d $work/A/W.ARC $first > /dev/null && arc d $work/A/W.ARC $second > /dev/null'" \
  --prepare "$copy" -n "arc d, one call of 256" "arc d $work/A/W.ARC $first" \
  --output=null

# Medians, each against the first command of its run and against its floor program.
python3 - "$results/dupes_dd.json" "$results/dupes_da.json" <<'PY' | tee "$results/dupes.md"
import json, sys
for path in sys.argv[1:]:
    results = json.load(open(path))["results"]
    base = results[0]["median"]
    median = {r["command"]: r["median"] for r in results}
    for r in results:
        name = r["command"]
        floor = "floor " + name.replace(" (flushed)", "")
        against = "  %5.2f x floor_dupes" % (r["median"] / median[floor]) if floor in median else ""
        print("%-50s %8.1f ms  %5.2f x%s" % (name, r["median"] * 1000, r["median"] / base, against))
    print()
PY
echo "load after: $(bench_load)"
