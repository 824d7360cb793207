#!/usr/bin/env bash
# Two source installs, to two prefixes, and a staged one as cpack makes (DESTDIR set); then a
# file of the user's beside them, and one installed file changed. The uninstall removes the
# files of the two installs that still hold their installed bytes, and nothing else: not the
# staged tree, not the user's file, not the changed one.
set -euo pipefail
build=$1
source_dir=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# A record of the test's own, so that a real install from this build directory stays recorded.
record=$root/installed.txt
install_to() {
  cmake -DCMAKE_INSTALL_PREFIX="$1" -DKORVELIN_INSTALLED="$record" -P "$build/cmake_install.cmake" >/dev/null
}
files() { (cd "$root" && find . -path ./installed.txt -prune -o ! -type d -print | sort); }

install_to "$root/one"
install_to "$root/two"
DESTDIR=$root/staged install_to /usr
test -x "$root/one/bin/korvelin"
test -x "$root/staged/usr/bin/korvelin"
# The record holds the files of the two installs, and none of the staged one.
[ "$(cut -d' ' -f2- "$record" | sort)" = "$(find "$root/one" "$root/two" ! -type d | sort)" ]
echo "the user's" >"$root/one/bin/other"
echo "changed" >>"$root/two/share/doc/korvelin/copyright"
staged_before=$(cd "$root" && find staged ! -type d | sort)

cmake -DKORVELIN_INSTALLED="$record" -P "$source_dir/packaging/uninstall.cmake" >/dev/null
expected=$(printf '%s\n' ./one/bin/other ./two/share/doc/korvelin/copyright; echo "$staged_before" | sed 's|^|./|')
if [ "$(files)" != "$(sort <<<"$expected")" ]; then
  echo "left after the uninstall:"; files
  exit 1
fi
test ! -e "$root/one/share/doc/korvelin"  # its emptied folder goes too
# The changed file stays recorded; nothing else does.
[ "$(cut -d' ' -f2- "$record")" = "$root/two/share/doc/korvelin/copyright" ]
echo "uninstall: only the installed files went"
