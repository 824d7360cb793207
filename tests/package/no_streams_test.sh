#!/usr/bin/env bash
# The program as built uses no file or string streams: their locale machinery is code that a
# static program maps into every run, and a large folder's listing must stay within 4 MB. A stream
# used anywhere in the program shows as a symbol of it, defined or wanted.
set -euo pipefail
program=$1
source "$(dirname "$0")/../need_peers.sh"
need_peers nm
symbols=$(nm -C "$program")
if ! grep -q 'korvelin::run_program' <<<"$symbols"; then
  echo "no korvelin symbols in $program: cannot tell whether it uses streams"
  exit 1
fi
streams=$(grep -E 'std::(__cxx11::)?basic_(i|o)?(f|string)stream<|std::ios_base::Init' <<<"$symbols" || true)
if [ -n "$streams" ]; then
  head -20 <<<"$streams"
  echo "the program uses streams ($(wc -l <<<"$streams") symbols, the first above)"
  exit 1
fi
echo "no streams in $program: ok"
