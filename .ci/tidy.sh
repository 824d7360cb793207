#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over every source of a configured build
# (the program, the unit and end-to-end tests, the fakes and the fuzz targets) and fails on any
# finding. The build directory must hold compile_commands.json (CMake writes it).
# Usage: .ci/tidy.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:?usage: .ci/tidy.sh BUILD_DIR}"
if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "no $build/compile_commands.json: configure that build first" >&2
  exit 2
fi
runner="$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)"
if [[ -z "$runner" ]]; then
  echo "run-clang-tidy is missing (Debian: clang-tidy)" >&2
  exit 2
fi

# .clang-tidy makes every finding an error. The commands may come from GCC, whose warning
# options clang does not all know: those are not findings in the code.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
start=$SECONDS
if ! "$runner" -p "$build" -j "${KORVELIN_JOBS:-8}" -quiet \
  -extra-arg=-Wno-unknown-warning-option 'src/|tests/|fuzz/' >"$log" 2>&1; then
  # Only the findings and their context, without the runner's progress lines.
  grep -v -e '^clang-tidy' -e 'warnings\? generated\.$' -e '^Suppressed ' \
    -e '^Use -header-filter' -e '^\[.*\] Processing ' "$log" >&2 || cat "$log" >&2
  echo "clang-tidy: findings above" >&2
  exit 1
fi
files="$(grep -c '"file"' "$build/compile_commands.json")"
echo "clang-tidy: $files files clean in $((SECONDS - start)) s"
