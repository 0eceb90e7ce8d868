#!/bin/sh
# Builds the example callbook with kveldor-callbook and checks what its
# lookups show, that a faulty load changes nothing and that create refuses an
# existing file. Arguments: the tool, the examples/callbook folder.
set -u
tool=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db=$work/callbook.db
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

expect_output() {  # name, expected status, expected text, command...
  name=$1 status=$2 expected=$3
  shift 3
  actual=$("$@" 2>&1)
  got=$?
  [ "$got" -eq "$status" ] || fail "$name: exit status $got, expected $status"
  [ "$actual" = "$expected" ] || fail "$name: output differs
--- expected
$expected
--- actual
$actual"
}

expect_output "build.sh" 0 "$db created
5 records loaded
1 cross-references loaded
5 counties loaded" sh "$examples/build.sh" "$tool" "$db"

expect_output "lookup N0CALL" 0 'Edition text:  " Demo 2026 "
Capabilities:  birth dates, first-licensed dates, expiry dates, cross-reference
Greeting name: "Nora"

Call     = N0CALL
Name     = NORA J LARSEN 
Address  = 12 ELM ST 
City     = MINNEAPOLIS MN 55401 
County   = Hennepin 
Class    = Technician
Born     = March 12, 1950
First on = February 1, 1985
Expires  = June 30, 2030' "$tool" lookup "$db" n0call

expect_output "lookup WB6OLD" 0 'Edition text:  " Demo 2026 "
Capabilities:  birth dates, first-licensed dates, expiry dates, cross-reference
Greeting name: ""
Newer call:    WA6ABC (the report is for it)

New Call = WA6ABC
Old Call = WB6OLD
Name     = WALT L BAKER 
Address  = 77 SURF WAY 
City     = SAN DIEGO CA 92101 
County   = San Diego 
Class    = Advanced
Born     = February 28, 1958
First on = August 20, 1975
Expires  = August 20, 2027' "$tool" lookup "$db" WB6OLD

expect_output "lookup W1AW" 0 'Edition text:  " Demo 2026 "
Capabilities:  birth dates, first-licensed dates, expiry dates, cross-reference
Greeting name: ""

Call     = W1AW
Name     = VALLEY RADIO CLUB 
Address  = 225 MAIN ST 
City     = NEWINGTON CT 06111 
County   = Hartford 
Class    = Club
First on = Before 1981
Expires  = December 31, 2029' "$tool" lookup "$db" W1AW

expect_output "lookup K7NOT" 0 'Edition text:  " Demo 2026 "
Capabilities:  birth dates, first-licensed dates, expiry dates, cross-reference
Greeting name: "Ned"

Call     = K7NOT
Name     = NED Q NOTEWORTHY 
Address  = 9 PINE RD 
City     = BOISE ID 83702 
Class    = General

This call was added to the database at this BBS' "$tool" lookup "$db" K7NOT

expect_output "lookup N9ZZZ" 2 'Edition text:  " Demo 2026 "
Capabilities:  birth dates, first-licensed dates, expiry dates, cross-reference
Greeting name: ""
N9ZZZ is not in the callbook' "$tool" lookup "$db" N9ZZZ

# A load with a fault on its third line changes nothing.
printf 'call,class,last_name,first_name,middle_initial,street,city,state,zip,born,first_licensed,expires,edit_mark\nK1AA,T,A,B,,S,C,ST,12345,1960,,,0\nK1AB,T,A,B,,S,C,ST,12345,,,,0\n' >"$work/bad.csv"
expect_output "faulty load" 1 "kveldor-callbook: $work/bad.csv:3: born is needed for this class" \
  "$tool" load-records "$db" "$work/bad.csv"
"$tool" lookup "$db" N0CALL >/dev/null || fail "records lost after a faulty load"
"$tool" lookup "$db" K1AA >/dev/null
[ $? -eq 2 ] || fail "a faulty load stored a record"

expect_output "create over a file" 1 "kveldor-callbook: $db already exists" "$tool" create "$db"
expect_output "lookup in no callbook" 1 "kveldor-callbook: $work/none.db: not a callbook that opens" \
  "$tool" lookup "$work/none.db" N0CALL
[ ! -e "$work/none.db" ] || fail "lookup created a file"
printf 'my notes\n' >"$work/notes.txt"
expect_output "lookup in a text file" 1 \
  "kveldor-callbook: $work/notes.txt: not a callbook that opens (not a callbook database)" \
  "$tool" lookup "$work/notes.txt" N0CALL
"$tool" set-capabilities "$db" 256 2>/dev/null && fail "capability byte 256 taken"
"$tool" set-edition "$db" "twelve chars" 2>/dev/null && fail "a twelve-character edition taken"

# The country of calls from the packaged country file (hamradio-files).
expect_output "country" 2 "Country file /usr/share/hamradio-files/cty.dat, version 20230502
W1AW: United States of America (DXCC 291), NA, CQ 5, ITU 8, UTC-5
DL1ABC/OE: Austria (DXCC 206), EU, CQ 15, ITU 28, UTC+1
VE3XYZ/2: Canada (DXCC 1), NA, CQ 5, ITU 4, UTC-5
DL1ABC/MM: no entity" "$tool" country w1aw DL1ABC/OE VE3XYZ/2 DL1ABC/MM

if [ "$failures" -eq 0 ]; then
  echo "callbook tool examples: all checks passed"
  exit 0
fi
echo "callbook tool examples: $failures failed"
exit 1
