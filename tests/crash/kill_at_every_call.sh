#!/usr/bin/env bash
# Kills the program (SIGKILL, injected by strace) at every system call of a
# /DA rewrite, of an /A trim, and of /P and /I runs, one call per trial. After
# each trial the archive must hold either the complete old or the complete new
# bytes, and each output name the old file (nothing, where none stood) or the
# complete new output. A user's ~!~.ARC (the name the DOS program's /DA wrote
# through), a hard link to a file outside, stands beside them: that file keeps
# its bytes, and the next run is never blocked by what a killed one left. Every
# job writes through temporary or unnamed files of its own: the user's ~!~.ARC
# stays, and the next run leaves no temporary file of a killed one.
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
cp PLAIN.ARC PLAIN.ARC.first
head -c 4000 /dev/urandom >> JUNK.ARC

mkdir OUTSIDE
# A user's file at the name the DOS program wrote its temporary file under, that is another
# name of a file outside the drive.
stale_temporary() {  # directory
  rm -f "$1/~!~.ARC"
  printf 'stale' > OUTSIDE/STALE
  ln OUTSIDE/STALE "$1/~!~.ARC"
}

check_stale_kept() {
  [ "$(cat OUTSIDE/STALE)" = stale ] || { echo "$*: the stale temporary file was written into"; exit 1; }
}

# The system calls of one run, "name count" a line: every trial kills at one of them.
calls_of() {  # calls.txt
  sed -E 's/^[0-9]+ +//; s/\(.*//' "$1" | grep -E '^[a-z_0-9]+$' | sort | uniq -c | awk '{print $2, $1}'
}

run_program() {  # args... ; env: INJECT
  if [ -n "${INJECT:-}" ]; then
    # strace ends itself with the program's signal; the subshell keeps bash's "Killed" quiet.
    (strace -f -qq -o /dev/null -e trace=all -e "inject=$INJECT" "$bin" "$@" </dev/null >/dev/null 2>&1 || true) 2>/dev/null
  else
    "$bin" "$@" </dev/null >/dev/null 2>&1
  fi
}

# Runs one job on a fresh copy of the archive, optionally killed at call `when` of `syscall`.
run_job() {  # archive args... ; env: INJECT
  local archive=$1; shift
  cp "$archive.orig" "$archive"
  stale_temporary .
  run_program "$@"
}

check_job() {  # archive args...
  local archive=$1; shift
  cp "$archive" "$archive.orig"
  run_job "$archive" "$@"
  cp "$archive" "$archive.new"
  cmp -s "$archive.orig" "$archive.new" && { echo "the job changed nothing"; exit 1; }
  INJECT='' ; cp "$archive.orig" "$archive"
  stale_temporary .
  strace -f -qq -o calls.txt "$bin" "$@" </dev/null >/dev/null 2>&1
  cp "$archive.orig" "$archive"
  local trials=0
  while read -r name count; do
    for when in $(seq 1 "$count"); do
      INJECT="$name:signal=KILL:when=$when" run_job "$archive" "$@"
      if ! cmp -s "$archive" "$archive.orig" && ! cmp -s "$archive" "$archive.new"; then
        echo "killed at $name call $when: $archive is neither old nor new"; exit 1
      fi
      check_stale_kept "killed at $name call $when"
      trials=$((trials + 1))
    done
  done < <(calls_of calls.txt)
  [ "$trials" -gt 50 ] || { echo "only $trials trials: the trace saw too few calls"; exit 1; }
  echo "$archive $*: $trials trials, old or new every time"
}

# Whether an old file stands at output name number $1 (from 0): at every one, or, with
# OLD_EVERY=2, at every other, so that the outputs at free names are made unnamed.
has_old() { [ $(($1 % ${OLD_EVERY:-1})) -eq 0 ]; }

# OUT with an old file at the output names that have_old tells (another name of a file outside)
# and a stale temporary file.
old_outputs() {
  rm -rf OUT
  mkdir OUT
  local i
  for i in "${!names[@]}"; do
    has_old "$i" || continue
    printf 'old %s' "${names[i]}" > "OUTSIDE/${names[i]}"
    ln "OUTSIDE/${names[i]}" "OUT/${names[i]}"
  done
  stale_temporary OUT
}

# Each output name holds the old file or the complete new output; a free one, nothing or the
# complete new output.
check_outputs_after() {  # what
  cmp -s PLAIN.ARC PLAIN.ARC.orig || { echo "$1: the archive changed"; exit 1; }
  check_stale_kept "$1"
  local i name
  for i in "${!names[@]}"; do
    name=${names[i]}
    cmp -s "OUT/$name" "NEW/$name" && continue
    if has_old "$i"; then
      [ "$(cat "OUTSIDE/$name")" = "old $name" ] || { echo "$1: $name outside was written into"; exit 1; }
      cmp -s "OUT/$name" "OUTSIDE/$name" ||
        { echo "$1: OUT/$name is neither the old file nor the new output"; exit 1; }
    elif [ -e "OUT/$name" ] || [ -L "OUT/$name" ]; then
      echo "$1: OUT/$name is not the new output"; exit 1
    fi
  done
}

check_outputs() {  # job ; env: OLD_EVERY
  local job=$1 trials=0
  cp PLAIN.ARC.first PLAIN.ARC
  cp PLAIN.ARC PLAIN.ARC.orig
  rm -rf OUT NEW && mkdir OUT
  "$bin" 'C:\PLAIN.ARC' 'C:\OUT\' "$job" </dev/null >/dev/null 2>&1
  mv OUT NEW
  mapfile -t names < <(ls NEW)
  [ "${#names[@]}" -ge 3 ] || { echo "$job: only ${#names[@]} outputs"; exit 1; }
  old_outputs
  strace -f -qq -o calls.txt "$bin" 'C:\PLAIN.ARC' 'C:\OUT\' "$job" </dev/null >/dev/null 2>&1
  while read -r name count; do
    for when in $(seq 1 "$count"); do
      old_outputs
      INJECT="$name:signal=KILL:when=$when" run_program 'C:\PLAIN.ARC' 'C:\OUT\' "$job"
      check_outputs_after "$job killed at $name call $when"
      # What the killed run left blocks nothing: the next run writes every output.
      run_program 'C:\PLAIN.ARC' 'C:\OUT\' "$job"
      for name_out in "${names[@]}"; do
        cmp -s "OUT/$name_out" "NEW/$name_out" || { echo "$job after a kill at $name call $when: OUT/$name_out is not the output"; exit 1; }
      done
      [ "$(cat 'OUT/~!~.ARC')" = stale ] || { echo "$job: the user's ~!~.ARC was lost"; exit 1; }
      if ls -A OUT | grep -q '^\.korvelin-'; then echo "$job: a temporary file was left"; exit 1; fi
      trials=$((trials + 1))
    done
  done < <(calls_of calls.txt)
  [ "$trials" -gt 50 ] || { echo "only $trials trials: the trace saw too few calls"; exit 1; }
  echo "$job (an old file at every ${OLD_EVERY:-1}. name): $trials trials, every output name old or new every time"
}

check_job PLAIN.ARC 'C:\PLAIN.ARC' 'C:\SRC\' /DA
check_job JUNK.ARC 'C:\JUNK.ARC' /A
check_outputs /P60
check_outputs /I
# Half the names free: those outputs are made unnamed, and a kill leaves nothing at their names.
OLD_EVERY=2 check_outputs /P60
OLD_EVERY=2 check_outputs /I
