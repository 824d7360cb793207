#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own, or when a file outside
# src/host/posix includes a POSIX header. The layers, lowest first:
# host < host/posix < support < arc < writer < dupes < driver. host/posix, the Linux side of
# the host interfaces, ranks above host, so the DOS rules in src/host cannot reach it. The option
# set (driver/option_set.h) is the one record every layer reads, so any layer may include it.
# A POSIX header is any system header of C's form, <NAME.h> (<unistd.h>, <sys/stat.h>, and
# <string.h>, which POSIX defines too); elsewhere the C++ headers serve (<cstring>). The
# test framework's headers (<gtest/...>, <gmock/...>) are no host code.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank=([host]=0 [host/posix]=1 [support]=2 [arc]=3 [writer]=4 [dupes]=5 [driver]=6)

# Sets `layer` to the layer of a path below src/ (a file) or of an included path: its first
# folder, or host/posix for what lies below src/host/posix.
layer_of() {
  case "$1" in
    host/posix/*) layer=host/posix ;;
    */*) layer="${1%%/*}" ;;
    *) layer="" ;;
  esac
}

status=0
while IFS=: read -r file line kind included; do
  layer_of "${file#src/}"
  own=$layer
  [[ -n "${rank[$own]:-}" ]] || continue
  if [[ "$kind" == system ]]; then
    if [[ "$own" != host/posix && "$included" == *.h && "$included" != gtest/* &&
          "$included" != gmock/* ]]; then
      echo "$file:$line: includes <$included>, a POSIX header outside src/host/posix"
      status=1
    fi
    continue
  fi
  layer_of "$included"
  [[ -n "${rank[$layer]:-}" ]] || continue
  [[ "$included" == "driver/option_set.h" ]] && continue
  if ((rank[$layer] > rank[$own])); then
    echo "$file:$line: includes $included, a layer above $own"
    status=1
  fi
# Each include as FILE:LINE:KIND:NAME, KIND being local ("...") or system (<...>).
done < <(find src -name '*.h' -o -name '*.cpp' | sort | xargs awk '
           /^[ \t]*#[ \t]*include[ \t]*"/ { split($0, part, "\""); kind = "local"; name = part[2] }
           /^[ \t]*#[ \t]*include[ \t]*</ { split($0, part, "[<>]"); kind = "system"; name = part[2] }
           kind != "" { print FILENAME ":" FNR ":" kind ":" name; kind = "" }')
if ((status == 0)); then
  echo "layer order: no include reaches a layer above its own;" \
    "only src/host/posix includes POSIX headers"
fi
exit "$status"
