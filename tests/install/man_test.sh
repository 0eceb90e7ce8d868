#!/bin/sh
# Every man page renders without a warning, and names every option its
# program's --help lists. groff (Debian's groff-base, in ci/packages) is
# required: without it the test fails, so that a package missing from the
# list does not go unnoticed.
#   man_test.sh MAN-DIR PROGRAM...
set -eu
mandir=$1
shift
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v groff >/dev/null || fail "groff is missing: install groff-base (sh ci/install-packages.sh does)"
for page in "$mandir"/*.1; do
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
for program in "$@"; do
  name=$(basename "$program")
  page="$mandir/$name.1"
  [ -f "$page" ] || fail "no man page for $name"
  text=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null | sed 's/‐/-/g')
  options=$("$program" --help | grep -oE -- '(^|[][ ,|])--?[A-Za-z][A-Za-z-]*' | sed 's/^[^-]*//' | sort -u)
  [ -n "$options" ] || fail "$name --help lists no option"
  for option in $options; do
    printf '%s\n' "$text" | grep -q -- "$option" || fail "$page does not name $option"
  done
done
echo "man pages: passed"
