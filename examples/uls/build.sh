#!/bin/sh
# Builds a callbook database from the example licence dump and county table
# beside this script, as a sysop does from the real ones.
# Usage: build.sh KVELDOR-CALLBOOK DB   (an existing DB is replaced)
set -eu
tool=$1
db=$2
here=$(dirname "$0")
"$tool" import-uls "$db" "$here"
"$tool" import-counties "$db" "$here/usa-ca.txt"
