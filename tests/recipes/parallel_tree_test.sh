#!/usr/bin/env bash
# The README's recipe for a large collection: the top folder's archives, then each folder below
# it with /S, side by side through GNU parallel. Its rows must be the rows of one /S run over the
# whole tree, in any order.
set -euo pipefail
korvelin=$1
source "$(dirname "$0")/../need_peers.sh"
need_peers parallel
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export PATH="$(cd "$(dirname "$korvelin")" && pwd):$PATH" KORVELIN_LABEL_C=RECIPE TZ=UTC

source "$(dirname "$0")/arc_file.sh"

tree=$root/arcs
arc_file "$tree/TOP.ARC" T1.TXT T2.TXT
arc_file "$tree/A/X.ARC" X.TXT
arc_file "$tree/A/DEEP/Y.ARC" Y.TXT
arc_file "$tree/A1/Z.ARC" Z.TXT
arc_file "$tree/A1/SAME.ARC" S.TXT
arc_file "$tree/B/SAME.ARC" S.TXT  # the same row as A1's: duplicates count
arc_file "$tree/docs/W.ARC" W.TXT
arc_file "$tree/.hidden/H.ARC" H.TXT
mkdir -p "$tree/EMPTY/NONE"
ln -s "$tree/A" "$tree/LINKED"

rows() { tr -d '\r' | grep -v -e '^$' -e '^KORVELIN processing done.$'; }

cd "$tree"
one=$(KORVELIN_DRIVE_C=$PWD korvelin '*.ARC' /, /S </dev/null | rows)
pieces=$( { KORVELIN_DRIVE_C=$PWD korvelin '*.ARC' /, </dev/null
  find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' -print0 |
    parallel -0 -k 'cd {} && KORVELIN_DRIVE_C=$PWD korvelin "*.ARC" /, /S </dev/null'
} 2>/dev/null | rows)

# The tree is what the test means it to be: every archive but the hidden one, once.
[ "$(grep -c . <<<"$one")" -eq 8 ] || { echo "one run gave:"; echo "$one"; exit 1; }
grep -q '^T2.TXT,TOP.ARC,RECIPE,2,6,35,' <<<"$one"
! grep -q 'H.TXT' <<<"$one"
if [ "$(sort <<<"$one")" != "$(sort <<<"$pieces")" ]; then
  echo "one run:"; echo "$one"; echo "pieces:"; echo "$pieces"
  exit 1
fi
echo "parallel recipe: the same rows"
