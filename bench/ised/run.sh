#!/usr/bin/env bash
# Times `kveldor-callbook import-ised` on a generated amateur list of the real
# size (92,000 lines), from the zip as ISED publishes it and from the unpacked
# text, and checks it against its limits: at most 10 s and at most 128 MiB
# resident at its peak. Builds what it needs in $BENCH_BUILD (default
# build-bench).
#
#   bench/ised/run.sh                       92,000 lines
#   ISED_LINES=20000 bench/ised/run.sh      a smaller list
#   ISED_IMPORT_LIMIT=20 ISED_MEMORY_LIMIT=256 bench/ised/run.sh   other limits (s, MiB)
#
# Exit status 0 when all stay within their limits, 1 otherwise.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
lines=${ISED_LINES:-92000}
import_limit=${ISED_IMPORT_LIMIT:-10}
memory_limit=${ISED_MEMORY_LIMIT:-128}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVELDOR_WERROR=ON -DKVELDOR_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target kveldor-callbook kveldor-ised-list kveldor-peak-rss >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/kveldor-ised-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
tool=$build/tools/callbook/kveldor-callbook

seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

echo "== generating a list of $lines lines in $work"
"$build/bench/ised/kveldor-ised-list" "$work" "$lines"
ls -l "$work" | awk 'NR > 1 { printf "   %-20s %12d bytes\n", $9, $5 }'

status=0
for form in zip txt; do
  rm -f "$work/CALLBOOK.DB"
  echo "== kveldor-callbook import-ised from amateur_delim.$form"
  t0=$(seconds)
  "$build/bench/kveldor-peak-rss" "$work/import.kb" "$tool" import-ised "$work/CALLBOOK.DB" \
      "$work/amateur_delim.$form" 2>"$work/import.err"
  t1=$(seconds)
  import_s=$(elapsed "$t0" "$t1")
  import_mib=$(awk '{ printf "%.1f", $1 / 1024 }' "$work/import.kb")
  tail -n 3 "$work/import.err"
  if awk -v s="$import_s" -v l="$import_limit" 'BEGIN { exit !(s > l) }'; then
    echo "FAIL: import-ised ($form) took $import_s s, more than $import_limit s"
    status=1
  else
    echo "ok: import-ised ($form) took $import_s s (limit $import_limit s)"
  fi
  if awk -v m="$import_mib" -v l="$memory_limit" 'BEGIN { exit !(m > l) }'; then
    echo "FAIL: import-ised ($form) peaked at $import_mib MiB resident, more than $memory_limit MiB"
    status=1
  else
    echo "ok: import-ised ($form) peaked at $import_mib MiB resident (limit $memory_limit MiB)"
  fi
done
ls -l "$work/CALLBOOK.DB" | awk '{ printf "   callbook file %d bytes\n", $5 }'
exit $status
