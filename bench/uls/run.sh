#!/usr/bin/env bash
# Times the callbook import of a full-size generated licence dump and the call
# lookups through the resident driver on the result, and checks them against
# their limits: `kveldor-callbook import-uls` at most 60 s and at most 256 MiB
# resident at its peak (a Raspberry Pi with 1 GB must be able to run it), a
# lookup at most 20 us on average. Builds what it needs in $BENCH_BUILD
# (default build-bench).
#
#   bench/uls/run.sh                       1,400,000 licences (rows in each file)
#   ULS_LICENCES=200000 bench/uls/run.sh   a smaller dump
#   ULS_IMPORT_LIMIT=90 ULS_LOOKUP_LIMIT=30 ULS_MEMORY_LIMIT=512 bench/uls/run.sh   other limits (s, us, MiB)
#
# Exit status 0 when all stay within their limits, 1 otherwise.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/limits.sh"
build=${BENCH_BUILD:-$root/build-bench}
licences=${ULS_LICENCES:-1400000}
import_limit=${ULS_IMPORT_LIMIT:-60}
lookup_limit=${ULS_LOOKUP_LIMIT:-20}
memory_limit=${ULS_MEMORY_LIMIT:-256}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVELDOR_WERROR=ON -DKVELDOR_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target kveldor-callbook kveldor-uls-dump kveldor-uls-lookup \
      kveldor-peak-rss >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/kveldor-uls-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
tool=$build/tools/callbook/kveldor-callbook

seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

echo "== generating a dump of $licences licences in $work"
t0=$(seconds)
"$build/bench/uls/kveldor-uls-dump" "$work" "$licences"
t1=$(seconds)
ls -l "$work" | awk 'NR > 1 { printf "   %-10s %12d bytes\n", $9, $5 }'
echo "   generated in $(elapsed "$t0" "$t1") s"

echo "== kveldor-callbook import-uls"
t0=$(seconds)
"$build/bench/kveldor-peak-rss" "$work/import.kb" "$tool" import-uls "$work/CALLBOOK.DB" "$work" 2>"$work/import.err"
t1=$(seconds)
import_s=$(elapsed "$t0" "$t1")
import_mib=$(awk '{ printf "%.1f", $1 / 1024 }' "$work/import.kb")
cat "$work/import.err"
echo "   import-uls took $import_s s (limit $import_limit s), peak resident memory $import_mib MiB (limit $memory_limit MiB)"

echo "== kveldor-callbook import-counties"
t0=$(seconds)
"$tool" import-counties "$work/CALLBOOK.DB" "$work/usa-ca.txt" 2>/dev/null
t1=$(seconds)
echo "   import-counties took $(elapsed "$t0" "$t1") s"
ls -l "$work/CALLBOOK.DB" | awk '{ printf "   callbook file %d bytes\n", $5 }'

echo "== lookups through the resident driver"
status=0
"$build/bench/uls/kveldor-uls-lookup" "$work/CALLBOOK.DB" "$licences" 200000 "$lookup_limit" || status=1

within_limits import-uls "$import_s" "$import_limit" "$import_mib" "$memory_limit"
exit $status
