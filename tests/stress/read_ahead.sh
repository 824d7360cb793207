#!/usr/bin/env bash
# The read-ahead's random stress (read_ahead_stress.cpp) held to one CPU, then to two, where
# threads that spin instead of sleeping take the caller's CPU; and on every CPU the process has.
set -euo pipefail
bin=$(realpath "$1")
rounds=${ROUNDS:-10000}
command -v taskset >/dev/null || { echo "needs taskset (not found through PATH)"; exit 77; }
cpus=$(taskset -pc $$ | sed 's/.*: //')
first=$(echo "$cpus" | cut -d, -f1 | cut -d- -f1)
for set in "$first" "$first,$((first + 1))"; do
  echo "on CPUs $set:"
  taskset -c "$set" "$bin" "$rounds"
done
echo "on CPUs $cpus:"
"$bin" "$rounds"
