#!/usr/bin/env bash
# The README's sqlite3 recipe, run exactly as the README writes it, over a small tree: its
# members per archive and its members stored in more than one archive must be what the listing
# says.
set -euo pipefail
korvelin=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../need_peers.sh"
need_peers sqlite3
source "$here/arc_file.sh"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export PATH="$(cd "$(dirname "$korvelin")" && pwd):$PATH" KORVELIN_DRIVE_C=$root TZ=UTC

arc_file "$root/ARCS/TOP.ARC" T1.TXT T2.TXT SAME.TXT
arc_file "$root/ARCS/A/X.ARC" X.TXT SAME.TXT
arc_file "$root/ARCS/B/Y.ARC" SAME.TXT Y.TXT T1.TXT
arc_file "$root/ARCS/B/DEEP/Z.ARC" ZZ.TXT

# The first sh block after the line that opens the recipe.
recipe=$(awk '/^Into sqlite3/ { found = 1 } found && /^```sh$/ { inside = 1; next }
              inside && /^```$/ { exit } inside { print }' "$here/../../README.md")
[ -n "$recipe" ] || { echo "no recipe found in the README"; exit 1; }
answers=$(cd "$root" && bash -c "$recipe")

# From the comma listing: NAME,ARCHIVE,LABEL,METHOD,SIZE,STORED,RATIO,DATE,TIME,CRC.
listing=$(cd "$root" && korvelin 'C:\ARCS\' /, /S | tr -d '\r' | grep ',')
per_archive=$(awk -F, '{ count[$2]++ } END { for (a in count) print a "|" count[a] }' \
  <<<"$listing" | sort)
in_many=$(awk -F, '{ crc = substr("0000" $10, length($10) + 1); key = $1 "|" $5 "|" crc
                     if (!seen[key, $2]++) archives[key]++ }
                   END { for (k in archives) if (archives[k] > 1) print k "|" archives[k] }' \
  <<<"$listing" | sort)

# The recipe names archives by their full DOS path; the listing by their file name.
got_per_archive=$(awk -F'|' 'NF == 2 { n = split($1, parts, "\\"); print parts[n] "|" $2 }' \
  <<<"$answers" | sort)
got_in_many=$(awk -F'|' 'NF == 4' <<<"$answers" | sort)
status=0
if [ "$got_per_archive" != "$per_archive" ] || [ "$(grep -c . <<<"$per_archive")" -ne 4 ]; then
  echo "members per archive: the recipe gave"; echo "$got_per_archive"
  echo "the listing"; echo "$per_archive"; status=1
fi
if [ "$got_in_many" != "$in_many" ] || [ "$in_many" != "SAME.TXT|8|1234|3"$'\n'"T1.TXT|6|1234|2" ]; then
  echo "members in more than one archive: the recipe gave"; echo "$got_in_many"
  echo "the listing"; echo "$in_many"; status=1
fi
[ "$status" -eq 0 ] && echo "sqlite3 recipe: the listing's answers"
exit "$status"
