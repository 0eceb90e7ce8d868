#!/bin/sh
# The Debian package from this checkout: built in a copy of the tree (the
# checkout stays clean), checked with lintian, compared with `make install`,
# installed with dpkg, its programs run through a first run, a request and a
# reply, and removed again. Needs root, and the "ci" packages of ci/packages.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
installed=
cleanup() {
  if [ -n "$installed" ]; then dpkg -r kveldor >/dev/null || echo "package-test: dpkg -r kveldor failed" >&2; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package-test FAIL: $*" >&2; exit 1; }
step() { echo "package-test: $*"; }

dpkg-query -W -f='${Status}' kveldor 2>/dev/null | grep -q 'install ok installed' &&
  fail "kveldor is installed already; remove it first"
version=$(cd "$top" && dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
deb=$work/kveldor_${version}_$arch.deb

step "building kveldor $version from a copy of $top"
mkdir "$work/src"
if [ -d "$top/.git" ]; then
  (cd "$top" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf -) | tar -C "$work/src" -xf -
else
  (cd "$top" && tar --exclude='./build*' --exclude=./demo --exclude=./demo-uls -cf - .) | tar -C "$work/src" -xf -
fi
(cd "$work/src" && dpkg-buildpackage -b -us -uc -j"${JOBS:-$(nproc)}") >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log" >&2; fail "dpkg-buildpackage failed"; }
[ -f "$deb" ] || fail "no $deb"

step "lintian"
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian found errors"; }
cat "$work/lintian.log"

step "make install lays out the package's files"
make -C "$top" install PREFIX=/usr DESTDIR="$work/destdir" >/dev/null
# The package adds its copyright and changelog and compresses man pages and
# large documents; names compared without .gz.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed -e 's|^\./||' -e 's|\.gz$||' |
  grep -v -e '^usr/share/doc/kveldor/copyright$' -e '^usr/share/doc/kveldor/changelog$' | sort >"$work/deb.list"
(cd "$work/destdir" && find . ! -type d | sed 's|^\./||' | sort) >"$work/install.list"
[ -s "$work/deb.list" ] || fail "the package holds no file"
diff "$work/install.list" "$work/deb.list" || fail "make install and the package lay out different files"

step "dpkg -i"
dpkg -i "$deb" >/dev/null
installed=yes
for program in kveldor kveldor-fbb kveldor-bpq kveldor-wp kveldor-callbook kveldor-init; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
done
for page in kveldor kveldor-fbb kveldor-bpq kveldor-wp kveldor-callbook kveldor-init; do
  warnings=$(MANWIDTH=80 man --warnings "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done

step "installed programs: first run, request and reply"
sh "$top/tools/init/first_run_test.sh" /usr/bin/kveldor-init /usr/bin/kveldor "$top/tools/init/first_run" /usr/bin/kveldor-bpq
sh "$top/tests/install/help_test.sh" "$version" /usr/share/doc/kveldor/examples/bbs \
  /usr/bin/kveldor /usr/bin/kveldor-fbb /usr/bin/kveldor-bpq /usr/bin/kveldor-wp /usr/bin/kveldor-callbook /usr/bin/kveldor-init

# kveldor-fbb as FBB runs it: a request file in FBB's form, the replies into
# FBB's import file.
dir=$work/run/kveldor
kveldor-init "$dir" --bbs Q2BBS --server WPSRV --forward-to WP@N8AAA >/dev/null
printf 'import = %s/run/mail.in\ncallsign = Q2BBS.#OH.USA.NA\nsysop = N0SYS\n' "$work" >"$work/run/fbb.conf"
printf 'SP WPSRV < N0CALL\r\nINFO\r\n\r\n/EX\r\n' >"$work/run/l_serv01.in"
status=0
(cd "$work/run" && FBBCONF="$work/run/fbb.conf" KVELDOR_DIR="$dir" kveldor-fbb "$work/run/l_serv01.in") || status=$?
[ "$status" = 0 ] || fail "kveldor-fbb exit status $status"
[ ! -e "$work/run/l_serv01.in" ] || fail "kveldor-fbb left FBB's request file"
grep -q '^SP N0CALL' "$work/run/mail.in" && grep -q 'WPSRV @ Q2BBS' "$work/run/mail.in" ||
  { cat "$work/run/mail.in" >&2; fail "no reply to N0CALL in FBB's import file"; }
# The activity log to FBB's sysop, as the daily cron line sends it.
(cd / && FBBCONF="$work/run/fbb.conf" KVELDOR_DIR="$dir" kveldor-fbb --deliver-log) ||
  fail "kveldor-fbb --deliver-log exit status $?"
grep -q '^SP N0SYS < WPSRV \$L' "$work/run/mail.in" && [ ! -e "$dir/KVELDOR.LOG" ] ||
  { cat "$work/run/mail.in" >&2; fail "the log is not in FBB's import file as a message to the sysop"; }

# kveldor-bpq as LinBPQ hands it the mail: LinBPQ's export file in, the reply
# linked to LinBPQ's import name with a BID of its own.
mkdir "$work/bpq"
printf 'dir = %s\nexport = %s/bpq/bpq-out.txt\nimport = %s/bpq/bpq-in.txt\nsettle = 0\n' "$dir" "$work" "$work" \
  >"$work/bpq/kveldor-bpq.conf"
printf 'SP WPSRV < N0USR $1_Q2BBS\r\nINFO\r\nR:261223/1607Z 1@Q2BBS.MN.USA.NA LinBPQ6.0.25\r\n\r\n/EX\r\n' \
  >"$work/bpq/bpq-out.txt"
(cd / && kveldor-bpq "$work/bpq/kveldor-bpq.conf") || fail "kveldor-bpq exit status $?"
grep -q '^SP N0USR @ Q2BBS.MN.USA.NA < WPSRV \$K' "$work/bpq/bpq-in.txt" && [ ! -e "$work/bpq/bpq-out.txt" ] ||
  { cat "$work/bpq/bpq-in.txt" >&2; fail "no reply to N0USR in LinBPQ's import file"; }

step "dpkg -r"
dpkg -r kveldor >/dev/null
installed=
[ ! -e /usr/bin/kveldor ] || fail "/usr/bin/kveldor is still there after dpkg -r"
echo "package test: passed"
