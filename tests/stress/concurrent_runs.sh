#!/usr/bin/env bash
# Starts pairs of runs together on one archive of 300 members: two /DA runs against different
# comparison directories, /DA against /A, and two /DD runs on one comparison directory. Each pair must end as if its two runs had run one
# after the other, in one order or the other, or as one of them alone when the other said that
# another run held the archive. Every report must be the one that the run gives in that order:
# a run that says it changed the archive did, and one that failed changed nothing.
set -euo pipefail
bin=$(realpath "$1")
pairs=${PAIRS:-30}
source "$(dirname "$0")/../need_peers.sh"
need_peers arc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export TZ=UTC KORVELIN_DRIVE_C="$work"

mkdir SRC D1 D2 D3 OUT
for i in $(seq -w 1 300); do
  head -c $((100 + 10#$i)) /dev/urandom > "SRC/F$i.DAT"
  touch -d "2001-02-03 04:05:06" "SRC/F$i.DAT"
done
(cd SRC && arc a ../ORIG.ARC F*.DAT >/dev/null)
# /DA against D1 drops members 1 to 150, against D2 members 101 to 250.
for i in $(seq -w 1 150); do cp -p "SRC/F$i.DAT" D1/; done
for i in $(seq -w 101 250); do cp -p "SRC/F$i.DAT" D2/; done
cp ORIG.ARC JUNK.ARC
head -c 5000 /dev/urandom >> JUNK.ARC
printf '\a\r\nError -- ARC file C:\\X.ARC is in use by another run\r\n\r\n' > refused

# run NAME ARGS...: one run on C:\X.ARC, its standard output kept in NAME.
run() {
  local name=$1; shift
  "$bin" 'C:\X.ARC' "$@" </dev/null >"$name" 2>/dev/null || true
}

# The serial outcomes of a pair: each run alone, and the two orders.
serial() {  # start first_args... -- second_args...
  local start=$1; shift
  local -a first=() second=()
  while [ "$1" != -- ]; do first+=("$1"); shift; done
  shift
  second=("$@")
  cp "$start" X.ARC; run first.alone "${first[@]}"; cp X.ARC final.first
  run second.after "${second[@]}"; cp X.ARC final.first_second
  cp "$start" X.ARC; run second.alone "${second[@]}"; cp X.ARC final.second
  run first.after "${first[@]}"; cp X.ARC final.second_first
  cmp -s first.alone refused && { echo "a serial run was refused"; exit 1; }
  return 0
}

same() { cmp -s "$1" "$2"; }

# One trial: both runs started at once, or the second `delay` seconds later so that it meets the
# first at another step; the outcome must be one of the serial ones.
trial() {  # delay start first_args... -- second_args...
  local delay=$1; shift
  local start=$1; shift
  local -a first=() second=()
  while [ "$1" != -- ]; do first+=("$1"); shift; done
  shift
  second=("$@")
  cp "$start" X.ARC
  run first.out "${first[@]}" &
  (sleep "$delay"; run second.out "${second[@]}") &
  wait
  if same first.out first.alone && same second.out second.after && same X.ARC final.first_second; then
    both=$((both + 1))
  elif same second.out second.alone && same first.out first.after && same X.ARC final.second_first; then
    both=$((both + 1))
  elif same first.out first.alone && same second.out refused && same X.ARC final.first; then
    one=$((one + 1))
  elif same second.out second.alone && same first.out refused && same X.ARC final.second; then
    one=$((one + 1))
  else
    echo "not a serial outcome: ${first[*]} with ${second[*]}"
    echo "--- first run said:"; cat -v first.out | tail -5
    echo "--- second run said:"; cat -v second.out | tail -5
    exit 1
  fi
  if ls -A | grep -q '^\.korvelin-'; then echo "a temporary file was left"; exit 1; fi
}

for pair in "ORIG.ARC C:\\D1\\ /DA -- C:\\D2\\ /DA" "JUNK.ARC C:\\D1\\ /DA -- /A" \
  "ORIG.ARC C:\\D1\\ /DA -- C:\\OUT\\ /P20"; do
  read -r -a words <<<"$pair"
  serial "${words[@]}"
  both=0 one=0
  for n in $(seq 1 "$pairs"); do trial "0.00$((n % 10))" "${words[@]}"; done
  echo "${words[*]}: $pairs pairs, $both ran one after the other, $one had one run refused"
done

# Two /DD runs on one archive and one comparison directory: the first to come erases the
# duplicates, the other then finds them gone. Both share the archive, so neither is refused; the
# directory holds the files that are no duplicates (a changed time, a changed byte) either way.
fill_d3() {
  rm -rf D3; mkdir D3
  for i in $(seq -w 1 200); do cp -p "SRC/F$i.DAT" D3/; done
  touch -d "2001-02-03 04:05:08" D3/F007.DAT
  printf x | dd of=D3/F011.DAT bs=1 seek=3 conv=notrunc status=none
  touch -r SRC/F011.DAT D3/F011.DAT
}
cp ORIG.ARC X.ARC
fill_d3; run dd.alone 'C:\D3\' /DD; run dd.after 'C:\D3\' /DD; ls -l D3 > d3.final
cmp -s dd.alone dd.after && { echo "the second /DD found the duplicates still there"; exit 1; }
for n in $(seq 1 "$pairs"); do
  fill_d3
  run dd.first 'C:\D3\' /DD &
  (sleep "0.00$((n % 10))"; run dd.second 'C:\D3\' /DD) &
  wait
  { same dd.first dd.alone && same dd.second dd.after; } ||
    { same dd.second dd.alone && same dd.first dd.after; } || {
    echo "not a serial outcome: /DD with /DD on one directory"
    echo "--- first run said:"; cat -v dd.first | grep -v -e 'File deleted' -e 'not found' | tail -5
    echo "--- second run said:"; cat -v dd.second | grep -v -e 'File deleted' -e 'not found' | tail -5
    exit 1
  }
  same <(ls -l D3) d3.final || { echo "/DD with /DD left another directory"; exit 1; }
done
echo "/DD with /DD on one directory: $pairs pairs, one after the other"

# Two archives in one directory rewritten at once share the temporary name, one after the other:
# neither is refused, and each ends as its own run alone would leave it.
cp ORIG.ARC X.ARC; run x.alone 'C:\D1\' /DA; cp X.ARC x.final
cp ORIG.ARC X.ARC; run y.alone 'C:\D2\' /DA; cp X.ARC y.final
for n in $(seq 1 "$pairs"); do
  cp ORIG.ARC X.ARC; cp ORIG.ARC Y.ARC
  run x.out 'C:\D1\' /DA &
  (sleep "0.00$((n % 10))"; "$bin" 'C:\Y.ARC' 'C:\D2\' /DA </dev/null >y.out 2>/dev/null || true) &
  wait
  same x.out x.alone && same X.ARC x.final && same Y.ARC y.final &&
    same y.out <(sed 's/C:\\X.ARC/C:\\Y.ARC/' y.alone) ||
    { echo "two archives of one directory rewritten at once collided"; exit 1; }
  if ls -A | grep -q '^\.korvelin-'; then echo "a temporary file was left"; exit 1; fi
done
echo "X.ARC and Y.ARC rewritten at once: $pairs pairs, each as if alone"
