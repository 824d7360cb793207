#!/usr/bin/env bash
# Builds the .deb, unpacks it into a temporary root and runs the program from there.
set -euo pipefail
build=$1
source "$(dirname "$0")/../need_peers.sh"
need_peers dpkg-deb
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
(cd "$build" && cpack -G DEB -B "$root/pkg" >/dev/null)
deb=$(ls "$root"/pkg/korvelin_*.deb)
info=$(dpkg-deb --info "$deb")
grep -q 'Package: korvelin' <<<"$info"
dpkg-deb -x "$deb" "$root/unpacked"
test -f "$root/unpacked/usr/share/man/man1/korvelin.1.gz"
test -f "$root/unpacked/usr/share/doc/korvelin/copyright"
out=$("$root/unpacked/usr/bin/korvelin" </dev/null | tr -d '\r')
grep -q 'USAGE:     KORVELIN' <<<"$out"
grep -q 'Version 1.0' <<<"$out"
echo "deb package: ok"
