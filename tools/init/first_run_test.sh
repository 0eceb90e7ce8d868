#!/bin/sh
# kveldor-init and kveldor end to end: a directory written by kveldor-init
# answers requests byte for byte as expected; a second kveldor-init keeps
# every file; unusable values write nothing.
#   first_run_test.sh KVELDOR-INIT KVELDOR FIXTURES
set -eu
init=$1 kveldor=$2 fixtures=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir=$work/bbs
fail() { echo "FAIL: $*" >&2; exit 1; }
listing() { (cd "$1" && find . -print0 | sort -z | xargs -0 ls -ld --time-style=+ | awk '{print $1, $5, $NF}';
             find . -type f -print0 | sort -z | xargs -0 cksum); }

"$init" "$dir" --bbs q2bbs --server WPSRV --forward-to WP@N8AAA.#OH.USA.NA >"$work/out1" || fail "first init"
for name in KVELDOR.CFG KVELDOR.REP KVELDOR.TRL ROTATE.TRL kveldor-fbb.conf; do
  grep -qx "wrote $dir/$name" "$work/out1" || fail "first init did not say it wrote $name"
done
[ -d "$dir/WP" ] && [ -z "$(ls -A "$dir/WP")" ] || fail "no empty WP folder"
grep -qx "dir = $dir" "$dir/kveldor-fbb.conf" || fail "kveldor-fbb.conf does not name $dir"

cp "$fixtures/TOLMA.IN" "$dir/"
status=0
(cd "$dir" && "$kveldor" >/dev/null) || status=$?
[ "$status" = 0 ] || fail "kveldor exit status $status"
cmp "$fixtures/TOLMA.OUT" "$dir/TOLMA.OUT" || fail "TOLMA.OUT differs from $fixtures/TOLMA.OUT"
[ ! -e "$dir/TOLMA.IN" ] || fail "the request file is still there"
head -n 1 "$dir/KVELDOR.LOG" | tr -d '\r' | grep -qx 'SP Q2BBS < WPSRV' || fail "the log is not addressed to Q2BBS"
grep -q "W1AW  \*\* OK \*\*" "$dir/KVELDOR.LOG" || fail "no log entry for W1AW"

# A sysop's own edit survives a second init, as does every other file.
printf 'Our own trailer\r\n' >"$dir/KVELDOR.TRL"
listing "$dir" >"$work/before"
"$init" "$dir" --bbs Q2BBS --server WPSRV --forward-to WP@N8AAA >"$work/out2" || fail "second init"
listing "$dir" >"$work/after"
cmp "$work/before" "$work/after" || { diff "$work/before" "$work/after" >&2; fail "second init changed files"; }
if grep -q '^wrote' "$work/out2"; then fail "second init wrote: $(grep '^wrote' "$work/out2")"; fi
for name in KVELDOR.CFG KVELDOR.REP KVELDOR.TRL ROTATE.TRL kveldor-fbb.conf WP/; do
  grep -q "^kept $dir/$name " "$work/out2" || fail "second init did not say it kept $name"
done

# Unusable values: status 2, nothing made.
for args in "--bbs Q2BBSXX --server WPSRV --forward-to WP@N8AAA" \
            "--bbs Q2BBS --server WP-SRV --forward-to WP@N8AAA" \
            "--bbs Q2BBS --server WPSRV --forward-to N8AAA" \
            "--bbs Q2BBS --server WPSRV" \
            "--bbs Q2BBS --server WPSRV --forward-to WP@N8AAA --verbose"; do
  status=0
  # shellcheck disable=SC2086
  "$init" "$work/refused" $args >/dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || fail "init $args: exit status $status, not 2"
  [ ! -e "$work/refused" ] || fail "init $args made $work/refused"
done
status=0
"$init" "$work/refused" --bbs "$(printf 'Q2\nBBS')" --server WPSRV --forward-to WP@N8AAA >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] && [ ! -e "$work/refused" ] || fail "a call with a newline was taken"
echo "first run: passed"
