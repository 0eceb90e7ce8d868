#!/usr/bin/env bash
# Runs the server and the I/O floor side by side on generated workloads and
# prints per size the median wall times of both, their ratio, the system calls
# per message of each (strace -c on one more run) and the server's peak
# resident memory (through the static kveldor-peak-rss wrapper). Builds what it
# needs in $BENCH_BUILD (default build-bench).
#
#   bench/run.sh                 1,000, 10,000 and 100,000 messages, 7 runs each
#   BENCH_RUNS=9 bench/run.sh    more runs per size
#   BENCH_SIZES="1000 10000" bench/run.sh
#
# Exit status 1 when the ratio at 10,000 messages is above BENCH_RATIO_LIMIT
# (default 0.75) or the peak resident memory at 100,000 messages is more than
# BENCH_RSS_GROWTH KiB (default 1024) above that at 1,000; a check whose sizes
# were not run is left out.
#
# The white-pages calls come from /usr/share/hamradio-files/MASTER.SCP when the
# hamradio-files package is installed, otherwise they are generated.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
runs=${BENCH_RUNS:-7}
sizes=${BENCH_SIZES:-"1000 10000 100000"}
ratio_limit=${BENCH_RATIO_LIMIT:-0.75}
rss_growth=${BENCH_RSS_GROWTH:-1024}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVELDOR_WERROR=ON -DKVELDOR_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target kveldor kveldor-workload kveldor-floor kveldor-bench-compare \
      kveldor-peak-rss >/dev/null

data=$build/bench-data
size_list=$(echo "$sizes" | tr ' ' ',')
"$build/bench/kveldor-workload" "$data" --sizes "$size_list"

work=$(mktemp -d "${TMPDIR:-/tmp}/kveldor-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The callbook driver stays out of the measurement.
unset SAMAPI SAMAPI_DB

strace_args=()
if command -v strace >/dev/null; then
  strace_args=(--strace "$(command -v strace)")
else
  echo "strace is not installed: no system call counts (apt-get install strace)"
fi

declare -A ratio calls rss server floor
for n in $sizes; do
  out=$("$build/bench/kveldor-bench-compare" --server "$build/src/run/kveldor" --floor "$build/bench/kveldor-floor" \
        --peak-rss "$build/bench/kveldor-peak-rss" --bbs "$data/bbs" --requests "$data/TOLMA-$n.IN" \
        --work "$work/$n" --runs "$runs" --label "$n" "${strace_args[@]}" --messages "$n")
  echo "$out" | grep -v '^RESULT '
  read -r _ _ server[$n] floor[$n] ratio[$n] calls[$n] _ rss[$n] <<<"$(echo "$out" | grep '^RESULT ')"
done

echo
printf '%10s  %10s  %10s  %6s  %14s  %14s\n' messages "server s" "floor s" ratio "calls/message" "peak RSS KiB"
for n in $sizes; do
  shown_calls=${calls[$n]}
  [ "$shown_calls" = "-1.00" ] && shown_calls=n/a
  printf '%10s  %10s  %10s  %6s  %14s  %14s\n' "$n" "${server[$n]}" "${floor[$n]}" "${ratio[$n]}" "$shown_calls" \
         "${rss[$n]}"
done

status=0
if [ -n "${ratio[10000]:-}" ]; then
  if awk -v r="${ratio[10000]}" -v l="$ratio_limit" 'BEGIN { exit !(r > l) }'; then
    echo "FAIL: at 10000 messages the server took ${ratio[10000]} of the floor's time, more than $ratio_limit"
    status=1
  else
    echo "ok: at 10000 messages the server took ${ratio[10000]} of the floor's time (limit $ratio_limit)"
  fi
fi
if [ -n "${rss[1000]:-}" ] && [ -n "${rss[100000]:-}" ]; then
  growth=$(( ${rss[100000]} - ${rss[1000]} ))
  if [ "$growth" -gt "$rss_growth" ]; then
    echo "FAIL: peak RSS ${rss[100000]} KiB at 100000 messages is $growth KiB above the ${rss[1000]} KiB at 1000," \
         "more than $rss_growth KiB"
    status=1
  else
    echo "ok: peak RSS ${rss[100000]} KiB at 100000 messages, $growth KiB above the ${rss[1000]} KiB at 1000" \
         "(limit $rss_growth KiB)"
  fi
fi
exit $status
