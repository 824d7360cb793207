#!/usr/bin/env bash
# Kills the program (SIGKILL, injected by strace) at every system call of a
# /DA rewrite and of an /A trim, one call per trial. After each trial the
# archive must hold either the complete old or the complete new bytes.
set -euo pipefail
bin=$(realpath "$1")
source "$(dirname "$0")/../need_peers.sh"
need_peers strace arc
strace -qq -o /dev/null true 2>/dev/null || { echo "strace cannot trace here: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export TZ=UTC KORVELIN_DRIVE_C="$work"

mkdir SRC
for i in $(seq 1 12); do
  head -c $((i * 3000)) /dev/urandom > "SRC/F$i.DAT"
  touch -d "2001-02-03 04:05:0$((i % 5 * 2))" "SRC/F$i.DAT"
done
(cd SRC && arc a ../PLAIN.ARC F*.DAT >/dev/null)
# A third of the files change, so /DA keeps their members and drops the rest.
for i in 1 4 7 10; do printf changed >> "SRC/F$i.DAT"; done
cp PLAIN.ARC JUNK.ARC
head -c 4000 /dev/urandom >> JUNK.ARC

# Runs one job on a fresh copy of the archive, optionally killed at call `when` of `syscall`.
run_job() {  # archive args... ; env: INJECT
  local archive=$1; shift
  cp "$archive.orig" "$archive"
  rm -f '~!~.ARC'
  if [ -n "${INJECT:-}" ]; then
    # strace ends itself with the program's signal; the subshell keeps bash's "Killed" quiet.
    (strace -f -qq -o /dev/null -e trace=all -e "inject=$INJECT" "$bin" "$@" </dev/null >/dev/null 2>&1 || true) 2>/dev/null
  else
    "$bin" "$@" </dev/null >/dev/null 2>&1
  fi
}

check_job() {  # archive args...
  local archive=$1; shift
  cp "$archive" "$archive.orig"
  run_job "$archive" "$@"
  cp "$archive" "$archive.new"
  cmp -s "$archive.orig" "$archive.new" && { echo "the job changed nothing"; exit 1; }
  INJECT='' ; cp "$archive.orig" "$archive"
  strace -f -qq -o calls.txt "$bin" "$@" </dev/null >/dev/null 2>&1
  cp "$archive.orig" "$archive"
  local trials=0
  while read -r name count; do
    for when in $(seq 1 "$count"); do
      INJECT="$name:signal=KILL:when=$when" run_job "$archive" "$@"
      if ! cmp -s "$archive" "$archive.orig" && ! cmp -s "$archive" "$archive.new"; then
        echo "killed at $name call $when: $archive is neither old nor new"; exit 1
      fi
      trials=$((trials + 1))
    done
  done < <(sed -E 's/^[0-9]+ +//; s/\(.*//' calls.txt | grep -E '^[a-z_0-9]+$' | sort | uniq -c | awk '{print $2, $1}')
  [ "$trials" -gt 50 ] || { echo "only $trials trials: the trace saw too few calls"; exit 1; }
  echo "$archive $*: $trials trials, old or new every time"
}

check_job PLAIN.ARC 'C:\PLAIN.ARC' 'C:\SRC\' /DA
check_job JUNK.ARC 'C:\JUNK.ARC' /A
