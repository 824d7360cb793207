#!/usr/bin/env bash
# Builds the .deb and has lintian check it: no error and no warning may be reported.
set -euo pipefail
build=$1
source "$(dirname "$0")/../need_peers.sh"
need_peers lintian dpkg-deb
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
(cd "$build" && cpack -G DEB -B "$root/pkg" >/dev/null)
deb=$(ls "$root"/pkg/korvelin_*.deb)
# lintian notes on standard error when it runs as root; its findings go to standard output.
report=$(lintian --fail-on error,warning "$deb" 2>/dev/null) || {
  echo "lintian rejects the package:"
  echo "$report"
  exit 1
}
if grep -E '^[EW]: ' <<<"$report"; then exit 1; fi
echo "lintian: no errors, no warnings"
