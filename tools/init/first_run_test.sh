#!/bin/sh
# kveldor-init and kveldor end to end: a directory written by kveldor-init
# answers requests byte for byte as expected; a second kveldor-init keeps
# every file; unusable values write nothing. With --linbpq, kveldor-bpq
# answers through the configuration and folder written for it.
#   first_run_test.sh KVELDOR-INIT KVELDOR FIXTURES KVELDOR-BPQ
set -eu
init=$1 kveldor=$2 fixtures=$3 bpq=$4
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
# For LinBPQ: kveldor-bpq.conf and the hand-over folder in place of
# kveldor-fbb.conf, and a request LinBPQ exported there is answered into the
# import file the connect script names.
lb=$work/linbpq
"$init" "$lb" --bbs Q2BBS --server WPSRV --forward-to WP@N8AAA --linbpq >"$work/out3" || fail "init --linbpq"
for name in KVELDOR.CFG KVELDOR.REP KVELDOR.TRL ROTATE.TRL kveldor-bpq.conf WP/ wpsrv/; do
  grep -qx "wrote $lb/$name" "$work/out3" || fail "init --linbpq did not say it wrote $name"
done
[ ! -e "$lb/kveldor-fbb.conf" ] || fail "init --linbpq wrote kveldor-fbb.conf"
grep -qF "ConnectScript = \"IMPORT $lb/wpsrv/bpq-in.txt DELETE|FILE $lb/wpsrv/bpq-out.txt\";" "$work/out3" ||
  fail "init --linbpq did not name the connect script"
printf 'SP WPSRV < N0USR $1_Q2BBS\r\nINFO\r\nR:261223/1607Z 1@Q2BBS LinBPQ6.0.25\r\n\r\n/EX\r\n' >"$lb/wpsrv/bpq-out.txt"
printf 'kveldor = %s\nsettle = 0\n' "$kveldor" >>"$lb/kveldor-bpq.conf"
"$bpq" "$lb/kveldor-bpq.conf" || fail "kveldor-bpq exit status $?"
head -n 1 "$lb/wpsrv/bpq-in.txt" | tr -d '\r' | grep -q '^SP N0USR @ Q2BBS < WPSRV \$' ||
  fail "no reply in LinBPQ's import file: $(cat "$lb/wpsrv/bpq-in.txt" 2>&1)"
grep -q "Q2BBS white pages server" "$lb/wpsrv/bpq-in.txt" || fail "the reply is not the information text"
for args in "--linbpq" "--linbpq --linbpq"; do
  for refused in "$work/with blank" "$work/a,b" "$work/a@b"; do
    status=0
    # shellcheck disable=SC2086
    "$init" "$refused" --bbs Q2BBS --server WPSRV --forward-to WP@N8AAA $args >/dev/null 2>&1 || status=$?
    [ "$status" = 2 ] && [ ! -e "$refused" ] || fail "init $args took $refused (status $status)"
  done
done
echo "first run: passed"
