#!/bin/sh
# Builds a callbook database from the example files beside this script.
# Usage: build.sh KVELDOR-CALLBOOK DB   (an existing DB is replaced)
set -eu
tool=$1
db=$2
here=$(dirname "$0")
rm -f "$db"
"$tool" create "$db"
"$tool" load-records "$db" "$here/records.csv"
"$tool" load-xref "$db" "$here/xref.csv"
"$tool" load-counties "$db" "$here/counties.csv"
"$tool" set-edition "$db" " Demo 2026 "
"$tool" set-capabilities "$db" 15
