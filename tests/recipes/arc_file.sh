# Sourced by the recipe tests.
# arc_file PATH MEMBER...: an archive of stored members, each holding its own name.
arc_file() {
  local path=$1 member size
  shift
  mkdir -p "$(dirname "$path")"
  : >"$path"
  for member in "$@"; do
    size=${#member}
    {
      printf '\032\002%s' "$member"
      head -c $((13 - ${#member})) /dev/zero
      printf "\\$(printf %03o "$size")\\000\\000\\000"  # stored size
      printf '\041\026\000\140\064\022'                 # date, time, check word
      printf "\\$(printf %03o "$size")\\000\\000\\000"  # original size
      printf '%s' "$member"
    } >>"$path"
  done
  printf '\032\000' >>"$path"
}
