#!/usr/bin/env bash
# under_load.sh RUNS COMMAND [ARG...]: runs COMMAND up to RUNS times in a row, stopping at the
# first failure, while one busy loop per CPU keeps every CPU loaded; the loops are stopped by
# their process ids however the runs end. Exits with the failing run's status, or 0.
set -uo pipefail
runs=$1
shift
hogs=()
stop_hogs() {
  ((${#hogs[@]} > 0)) && kill "${hogs[@]}" 2>/dev/null
  wait "${hogs[@]}" 2>/dev/null
  hogs=()
}
trap stop_hogs EXIT
for _ in $(seq "$(nproc)"); do
  bash -c 'while :; do :; done' &
  hogs+=("$!")
done
status=0
done_runs=0
for run in $(seq "$runs"); do
  "$@" || { status=$?; echo "under load: run $run of $runs failed (status $status)"; break; }
  done_runs=$run
done
stop_hogs
echo "under load, $(nproc) busy loops: $done_runs of $runs runs in a row passed"
exit "$status"
