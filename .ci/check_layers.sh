#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. The layers, lowest first:
# host < support < arc < writer < dupes < driver. The option set (driver/option_set.h) is the one
# record every layer reads, so any layer may include it.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank=([host]=0 [support]=1 [arc]=2 [writer]=3 [dupes]=4 [driver]=5)
status=0
while IFS=: read -r file line included; do
  own="${file#src/}"
  own="${own%%/*}"
  layer="${included%%/*}"
  [[ -n "${rank[$own]:-}" && -n "${rank[$layer]:-}" ]] || continue
  [[ "$included" == "driver/option_set.h" ]] && continue
  if ((rank[$layer] > rank[$own])); then
    echo "$file:$line: includes $included, a layer above $own"
    status=1
  fi
done < <(find src -name '*.h' -o -name '*.cpp' | sort |
           xargs awk -F'"' '/^#include "/ {print FILENAME ":" FNR ":" $2}')
if ((status == 0)); then echo "layer order: no include reaches a layer above its own"; fi
exit "$status"
