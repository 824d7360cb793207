# Sourced by the shell tests. `need_peers NAME...` returns when every program is found through
# PATH. Otherwise it names the missing ones and ends the test: skipped (status 77, which ctest
# reports as a skip), or failed under CI=true or KORVELIN_REQUIRE_PEERS=1, so that CI never
# quietly checks less.
need_peers() {
  local missing=() name
  for name in "$@"; do
    command -v "$name" >/dev/null || missing+=("$name")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "needs ${missing[*]} (not found through PATH)"
  if [ "${CI:-}" = true ] || [ "${KORVELIN_REQUIRE_PEERS:-}" = 1 ]; then exit 1; fi
  exit 77
}
