#!/usr/bin/env bash
# The program as built holds no code of the test fakes (tests/fakes): none of its symbols is a
# korvelin::Fake* one. The program's own symbols must be there, or the check would prove nothing.
set -euo pipefail
program=$1
source "$(dirname "$0")/../need_peers.sh"
need_peers nm
symbols=$(nm -C "$program")
if ! grep -q 'korvelin::run_program' <<<"$symbols"; then
  echo "no korvelin symbols in $program: cannot tell whether it holds the fakes"
  exit 1
fi
fakes=$(grep -E 'korvelin::(\(anonymous namespace\)::)?Fake' <<<"$symbols" || true)
if [ -n "$fakes" ]; then
  head -20 <<<"$fakes"
  echo "the program holds the fakes' code ($(wc -l <<<"$fakes") symbols, the first above)"
  exit 1
fi
echo "no fake code in $program: ok"
