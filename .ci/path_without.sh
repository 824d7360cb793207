#!/usr/bin/env bash
# path_without.sh DIR NAME...: fills DIR with one folder of symbolic links per directory of PATH,
# each linking every program of that directory except the NAMEs, and prints a PATH made of those
# folders, in PATH's order. A program run through that PATH finds everything it found before
# but the NAMEs, whichever directory held them.
set -euo pipefail
farm=$1
shift
declare -A hidden=()
for name in "$@"; do hidden[$name]=1; done

mkdir -p "$farm"
path=""
index=0
IFS=: read -r -a directories <<<"${PATH:-}"
for directory in "${directories[@]}"; do
  [[ -n "$directory" && -d "$directory" ]] || continue
  [[ "$directory" == /* ]] || directory="$PWD/$directory"
  folder="$farm/$index"
  index=$((index + 1))
  mkdir -p "$folder"
  programs=()
  for program in "$directory"/*; do
    [[ -x "$program" && ! -d "$program" && -z "${hidden[${program##*/}]:-}" ]] || continue
    programs+=("$program")
  done
  if ((${#programs[@]} > 0)); then ln -sf -t "$folder" "${programs[@]}"; fi
  path+="${path:+:}$folder"
done
echo "$path"
