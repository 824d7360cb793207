#!/bin/sh
# Makes SAMPLE.ARC, the small archive the README lists, with the ARC archiver of Debian
# (package "arc"). The member texts and their dates are fixed here, so the archive comes out
# the same byte for byte on every run: ./make_sample.sh && git diff --exit-code SAMPLE.ARC
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC LC_ALL=C
cd "$work"

# Repetitive text crunches well; a few bytes and a random-looking line are stored as they are.
i=1
while [ "$i" -le 40 ]; do
  echo "Line $i of a text that says the same thing again and again and again."
  i=$((i + 1))
done >README.TXT
printf 'KORVELIN lists, trims, splits and de-duplicates ARC archives.\r\n' >ABOUT.TXT
printf 'hi\r\n' >TINY.TXT
printf 'q7#Zk!0pW@x9&Lr2$Vb' >NOISE.DAT
: >EMPTY.TXT
awk 'BEGIN { for (i = 1; i <= 200; i++) printf "%d,%d,%d\n", i, i * i, i * i * i }' >TABLE.CSV

touch -d '1989-03-07 09:05:00' README.TXT
touch -d '1991-01-02 00:00:00' ABOUT.TXT
touch -d '1999-12-31 23:58:58' TINY.TXT
touch -d '2000-02-29 12:30:00' NOISE.DAT
touch -d '2001-07-04 18:00:00' EMPTY.TXT
touch -d '2024-10-01 06:15:30' TABLE.CSV

arc aw SAMPLE.ARC README.TXT ABOUT.TXT TINY.TXT NOISE.DAT EMPTY.TXT >/dev/null
arc aqw SAMPLE.ARC TABLE.CSV >/dev/null
cp SAMPLE.ARC "$here/SAMPLE.ARC"
chmod 644 "$here/SAMPLE.ARC"
