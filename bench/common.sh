# Shared by the bench scripts (sourced, not run).
#   bench_program ARG   the korvelin binary: ARG may be a build directory or the binary itself;
#                       without ARG, build-rel/korvelin, else build/korvelin
#   bench_floor NAME    compiles bench/NAME.c (cc -O2) into bench/corpus/bin/ when it is newer
#                       than the binary, and prints the binary's path
#   bench_detach ...    starts the calling script again without a controlling terminal
bench_here=$(cd "$(dirname "$0")" && pwd)

bench_program() {
  candidate=${1:-}
  if [ -z "$candidate" ]; then
    if [ -x "$bench_here/../build-rel/korvelin" ]; then
      candidate=$bench_here/../build-rel
    else
      candidate=$bench_here/../build
    fi
  fi
  [ -d "$candidate" ] && candidate=$candidate/korvelin
  [ -x "$candidate" ] || { echo "no korvelin binary at $candidate" >&2; exit 1; }
  realpath "$candidate"
}

bench_floor() {
  bin_dir=$bench_here/corpus/bin
  mkdir -p "$bin_dir"
  if [ ! -x "$bin_dir/$1" ] || [ "$bench_here/$1.c" -nt "$bin_dir/$1" ]; then
    cc -O2 -pthread -Wall -Wextra -o "$bin_dir/$1" "$bench_here/$1.c" >&2 || exit 1
  fi
  echo "$bin_dir/$1"
}

# Without a controlling terminal the program's screen clear and tone go nowhere, so they
# neither disturb hyperfine's display nor cost time that no redirected run would spend.
bench_detach() {
  if [ -z "${KORVELIN_BENCH_DETACHED:-}" ]; then
    KORVELIN_BENCH_DETACHED=1 exec setsid -w "$(command -v bash)" "$0" "$@"
  fi
}

# bench_corpus_setup ARG: what the scripts on make_corpus.sh's corpus share: sets korvelin (from
# ARG, as bench_program), floor (floor_list), corpus and results, checks that the corpus is
# there, and fixes the time zone, locale and volume label of the runs.
bench_corpus_setup() {
  korvelin=$(bench_program "${1:-}")
  floor=$(bench_floor floor_list)
  corpus=$bench_here/corpus
  results=$bench_here/results
  for part in big flat tree mem/N100000; do
    [ -e "$corpus/$part" ] || { echo "run bench/make_corpus.sh first" >&2; exit 1; }
  done
  mkdir -p "$results"
  export TZ=UTC LC_ALL=C KORVELIN_LABEL_C=BENCH
}

# The load of the machine, for the record: the 1-, 5- and 15-minute averages.
bench_load() { cut -d' ' -f1-3 /proc/loadavg; }
