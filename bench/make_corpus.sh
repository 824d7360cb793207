#!/bin/sh
# Builds the benchmark corpus under bench/corpus/ (not kept in git), the same on every run:
#   big/BIG.ARC     1,024 members of 64 KB, made by `arc as` (stored)
#   big/ONEMEG.ARC  16 members of 64 KB (about 1 MB), and big/HUGE.ARC 256 members of 1 MB
#   flat/           20,000 small archives in one directory
#   tree/           2,000 directories (50, with 39 below each) holding 10 small archives each
#   mem/N1000/, mem/N10000/, mem/N100000/  folders of that many small archives (peak memory)
# The writer corpus (corpus/writer/, made by writer.sh) is left alone.
# Member contents come from a seeded generator: half of each file is random, half repeats.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
corpus="$here/corpus"
export TZ=UTC LC_ALL=C
rm -rf "$corpus/big" "$corpus/flat" "$corpus/tree" "$corpus/mem" "$corpus/scratch"
mkdir -p "$corpus/big" "$corpus/flat" "$corpus/tree" "$corpus/mem" "$corpus/scratch"

# write_members DIR COUNT SIZE SEED: COUNT files M0001.DAT ... of SIZE bytes each.
write_members() {
  python3 - "$@" <<'PY'
import os, random, sys
directory, count, size, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(seed)
for i in range(1, count + 1):
    half = size // 2
    text = (b"member %d of the benchmark corpus, " % i) * (half // 30 + 1)
    path = os.path.join(directory, "M%04d.DAT" % i)
    with open(path, "wb") as f:
        f.write(rng.randbytes(size - half) + text[:half])
    os.utime(path, (631152000 + i * 3600, 631152000 + i * 3600))
PY
}

# make_arc ARCHIVE COUNT SIZE SEED: an archive of COUNT stored members made by arc.
make_arc() {
  members="$corpus/scratch/members"
  rm -rf "$members" && mkdir -p "$members"
  write_members "$members" "$2" "$3" "$4"
  (cd "$members" && arc asw "$1" M*.DAT >/dev/null)
  rm -rf "$members"
}

make_arc "$corpus/big/BIG.ARC" 1024 65536 1
make_arc "$corpus/big/ONEMEG.ARC" 16 65536 2
make_arc "$corpus/big/HUGE.ARC" 256 1048576 3

# Sixteen small archives of three members each, some crunched, copied round-robin.
for n in $(seq 1 16); do
  small="$corpus/scratch/s$n"
  mkdir -p "$small"
  write_members "$small" 3 $((200 + n * 40)) $((100 + n))
  (cd "$small" && arc aw "$corpus/scratch/S$n.ARC" M*.DAT >/dev/null)
done

python3 - "$corpus" <<'PY'
import os, sys
corpus = sys.argv[1]
smalls = []
for n in range(1, 17):
    with open(os.path.join(corpus, "scratch", "S%d.ARC" % n), "rb") as f:
        smalls.append(f.read())
def copy(i, path):
    with open(path, "wb") as f:
        f.write(smalls[i % 16])
for i in range(1, 20001):
    copy(i, os.path.join(corpus, "flat", "A%05d.ARC" % i))
for count in (1000, 10000, 100000):
    folder = os.path.join(corpus, "mem", "N%d" % count)
    os.makedirs(folder)
    for i in range(1, count + 1):
        copy(i, os.path.join(folder, "A%06d.ARC" % i))
i = 0
directories = []
for top in range(50):
    directories.append(os.path.join(corpus, "tree", "D%02d" % top))
    directories += [os.path.join(directories[-1], "S%02d" % sub) for sub in range(39)]
for directory in directories:
    os.makedirs(directory, exist_ok=True)
    for k in range(10):
            i += 1
            copy(i, os.path.join(directory, "A%05d.ARC" % i))
PY
rm -rf "$corpus/scratch"
echo "corpus ready: $(find "$corpus/flat" -name '*.ARC' | wc -l) flat archives," \
  "$(find "$corpus/tree" -mindepth 1 -type d | wc -l) tree directories," \
  "$(find "$corpus/tree" -name '*.ARC' | wc -l) tree archives," \
  "$(find "$corpus/mem" -name '*.ARC' | wc -l) archives in mem/"
