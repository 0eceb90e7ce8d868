#!/usr/bin/env bash
# Runs the server and the I/O floor side by side on generated workloads and
# prints median wall times, the ratio server/floor and the server's peak
# resident memory. Builds what it needs in $BENCH_BUILD (default build-bench).
#
#   bench/run.sh                 1,000, 10,000 and 100,000 messages
#   BENCH_RUNS=9 bench/run.sh    more runs per size (default 7; 5 at 100,000)
#   BENCH_SIZES="1000 10000" bench/run.sh
#
# The white-pages calls come from /usr/share/hamradio-files/MASTER.SCP when the
# hamradio-files package is installed, otherwise they are generated.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
runs=${BENCH_RUNS:-7}
sizes=${BENCH_SIZES:-"1000 10000 100000"}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVELDOR_WERROR=ON -DKVELDOR_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target kveldor kveldor-workload kveldor-floor kveldor-bench-compare >/dev/null

data=$build/bench-data
size_list=$(echo "$sizes" | tr ' ' ',')
"$build/bench/kveldor-workload" "$data" --sizes "$size_list"

work=$(mktemp -d "${TMPDIR:-/tmp}/kveldor-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The callbook driver stays out of the measurement.
unset SAMAPI SAMAPI_DB

declare -A rss
for n in $sizes; do
  r=$runs
  if [ "$n" -ge 100000 ] && [ -z "${BENCH_RUNS:-}" ]; then r=5; fi
  out=$("$build/bench/kveldor-bench-compare" --server "$build/src/run/kveldor" --floor "$build/bench/kveldor-floor" \
        --bbs "$data/bbs" --requests "$data/TOLMA-$n.IN" --work "$work/$n" --runs "$r" --label "$n messages")
  echo "$out"
  rss[$n]=$(echo "$out" | sed -n 's/.*server peak RSS \([0-9]*\) KiB.*/\1/p')
done

first=${sizes%% *}
last=${sizes##* }
if [ "$first" != "$last" ]; then
  echo "server peak RSS: ${rss[$first]} KiB at $first messages, ${rss[$last]} KiB at $last messages," \
       "difference $(( ${rss[$last]} - ${rss[$first]} )) KiB"
fi
