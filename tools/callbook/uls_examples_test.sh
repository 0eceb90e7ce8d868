#!/bin/sh
# The import commands of kveldor-callbook on the example dump: what they
# print, the replies' data they leave, and that a failed import changes
# nothing. Arguments: the tool, the examples/uls folder.
set -u
tool=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db=$work/CALLBOOK.DB
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$tool" import-uls "$db" "$examples" >"$work/out" 2>"$work/err"
[ $? -eq 0 ] || fail "import-uls: exit status not 0"
grep -qx "7 active licences: 7 records, 2 cross-references" "$work/out" || fail "import-uls summary: $(cat "$work/out")"
grep -qx "kveldor-callbook: $examples/HD.dat:9: too few fields (8; HD rows have at least 9)" "$work/err" ||
  fail "import-uls: the bad HD row is not reported: $(cat "$work/err")"
grep -qx "kveldor-callbook: $examples/AM.dat:9: too few fields (6; AM rows have at least 16)" "$work/err" ||
  fail "import-uls: the bad AM row is not reported"
grep -qx "kveldor-callbook: 2 bad rows skipped" "$work/err" || fail "import-uls: no count of bad rows"
# Not a terminal: plain progress lines, no escape sequences.
grep -q "^HD.dat 10 rows in " "$work/err" || fail "import-uls: no progress line for HD.dat"
grep -q "$(printf '\033')" "$work/err" && fail "import-uls: escape sequences without a terminal"

"$tool" import-counties "$db" "$examples/usa-ca.txt" >"$work/out" 2>"$work/err" || fail "import-counties failed"
grep -qx "10 counties" "$work/out" || fail "import-counties summary: $(cat "$work/out")"

expected='Edition text:  " ULS 02/23 "
Capabilities:  expiry dates, cross-reference
Greeting name: ""
Newer call:    WA6ABC (the report is for it)

New Call = WA6ABC
Old Call = WB6OLD
Name     = WALTER L BAKER JR 
Address  = PO BOX 1077 
City     = SAN DIEGO CA 92101 
County   = San Diego 
Class    = Advanced
Expires  = August 20, 2027'
[ "$("$tool" lookup "$db" wb6old)" = "$expected" ] || fail "lookup WB6OLD: $("$tool" lookup "$db" wb6old)"
"$tool" lookup "$db" N9ZZZ >/dev/null
[ $? -eq 2 ] || fail "N9ZZZ (cancelled) is in the callbook"

# Failed imports leave the callbook and its folder as they were.
cp "$db" "$work/before.db"
"$tool" import-uls "$db" "$work/nowhere" >/dev/null 2>"$work/err"
[ $? -eq 1 ] || fail "import-uls from a missing folder: exit status not 1"
grep -qx "kveldor-callbook: $work/nowhere/HD.dat: not found" "$work/err" || fail "missing dump: $(cat "$work/err")"
printf 'no;such;table\n' >"$work/bad.txt"
"$tool" import-counties "$db" "$work/bad.txt" >/dev/null 2>&1 && fail "import-counties of a table without counties"
cmp -s "$db" "$work/before.db" || fail "a failed import changed the callbook"
leftover=$(ls "$work" | grep -c 'CALLBOOK.DB.new') || true
[ "$leftover" -eq 0 ] || fail "a failed import left its new file behind"
echo notes >"$work/notes.txt"
"$tool" import-uls "$work/notes.txt" "$examples" >/dev/null 2>&1 && fail "import-uls replaced a file that is no callbook"
[ "$(cat "$work/notes.txt")" = notes ] || fail "a file that is no callbook was changed"
"$tool" import-uls "$db" >/dev/null 2>&1 && fail "import-uls without its folder"

if [ "$failures" -eq 0 ]; then
  echo "callbook import examples: all checks passed"
  exit 0
fi
echo "callbook import examples: $failures failed"
exit 1
