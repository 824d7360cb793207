#!/usr/bin/env bash
# no_symbols_test.sh PROGRAM WHAT PATTERN: the program as built holds no symbol (defined or wanted)
# that the extended regular expression PATTERN matches; WHAT names them in the messages. Used for
# the test fakes (tests/fakes), which the shipped program must not hold, and for streams, whose
# locale machinery a static program would map into every run. The program's own symbols must be
# there, or the check would prove nothing.
set -euo pipefail
program=$1
what=$2
pattern=$3
source "$(dirname "$0")/../need_peers.sh"
need_peers nm
symbols=$(nm -C "$program")
if ! grep -q 'korvelin::run_program' <<<"$symbols"; then
  echo "no korvelin symbols in $program: cannot tell whether it holds $what"
  exit 1
fi
found=$(grep -E "$pattern" <<<"$symbols" || true)
if [ -n "$found" ]; then
  head -20 <<<"$found"
  echo "the program holds $what ($(wc -l <<<"$found") symbols, the first above)"
  exit 1
fi
echo "no $what in $program: ok"
