#!/usr/bin/env bash
# The search benchmark: white pages of BENCH_RECORDS records (default
# 100,000), their index built by kveldor-wp index, and BENCH_RUNS (default 21)
# replies to one message of ten search lines. Prints the index's build time
# (median of 3) and size, the median wall-clock time of a whole run of the
# kveldor program (started in the BBS directory, its start and its syncs
# included) and its peak resident memory (through kveldor-peak-rss); then the
# same once a white-pages file changed since the index was built.
#
# Exit status 1 when either median server time is 20 ms or more, the index
# 32 MB or more, its build 10 s or more, or the peak resident memory 16 MiB
# or more (BENCH_SERVER_MS, BENCH_INDEX_MB, BENCH_BUILD_S, BENCH_RSS_KIB
# change the limits).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
records=${BENCH_RECORDS:-100000}
runs=${BENCH_RUNS:-21}
server_ms=${BENCH_SERVER_MS:-20}
index_mb=${BENCH_INDEX_MB:-32}
build_s=${BENCH_BUILD_S:-10}
rss_kib=${BENCH_RSS_KIB:-16384}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVELDOR_WERROR=ON -DKVELDOR_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target kveldor kveldor-wp kveldor-search-bench kveldor-peak-rss >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/kveldor-search-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
unset SAMAPI SAMAPI_DB
bench=$build/bench/search/kveldor-search-bench
"$bench" generate "$work" "$records"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

builds=()
for _ in 1 2 3; do
  start=$(date +%s%N)
  "$build/tools/wp/kveldor-wp" -C "$work" index >/dev/null
  builds+=($(( ($(date +%s%N) - start) / 1000000 )))
done
build_ms=$(printf '%s\n' "${builds[@]}" | median)
index_bytes=$(stat -c %s "$work/WP/SEARCH.IDX")

# Runs the reply BENCH_RUNS times: the median wall time (microseconds) and
# the highest peak (KiB) go to wall_us and peak.
serve() {
  local walls=() peaks=() start end
  for ((i = 0; i < runs; i++)); do
    rm -f "$work/TOLMA.OUT" "$work/KVELDOR.LOG"
    cp "$work/SEARCH.IN" "$work/TOLMA.IN"
    start=$(date +%s%N)
    (cd "$work" && "$build/bench/kveldor-peak-rss" "$work/peak" "$build/src/run/kveldor" >/dev/null)
    end=$(date +%s%N)
    walls+=($(( (end - start) / 1000 ))) peaks+=("$(cat "$work/peak")")
  done
  wall_us=$(printf '%s\n' "${walls[@]}" | median)
  peak=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
}
report() {
  awk -v w="$wall_us" -v n="$runs" -v p="$peak" -v what="$1" \
      'BEGIN { printf "server%s: %.2f ms (median of %d), peak RSS %.1f MiB\n", what, w / 1e3, n, p / 1024 }'
}

serve
matches=$(grep -c '^Call     = ' "$work/TOLMA.OUT" || true)
printf 'white pages: %s records; reply to ten search lines: %s sections\n' "$records" "$matches"
awk -v b="$index_bytes" -v t="$build_ms" 'BEGIN { printf "index: %.1f MB, built in %.2f s (median of 3)\n", b / 1e6, t / 1e3 }'
report ""
fresh_wall=$wall_us fresh_peak=$peak

# A file changed by hand since the build: its matches are checked against it.
printf 'C~KA0AAA Q~N1AB N~Smith Z~01234 L~Boston, MA\r\n' >>"$work/WP/0A.WP"
serve
report " (a file changed since)"
(( wall_us > fresh_wall )) && fresh_wall=$wall_us
(( peak > fresh_peak )) && fresh_peak=$peak
wall_us=$fresh_wall peak=$fresh_peak

failed=0
if (( wall_us >= server_ms * 1000 )); then echo "FAIL: server time at or above $server_ms ms"; failed=1; fi
if (( index_bytes >= index_mb * 1000000 )); then echo "FAIL: index at or above $index_mb MB"; failed=1; fi
if (( build_ms >= build_s * 1000 )); then echo "FAIL: index build at or above $build_s s"; failed=1; fi
if (( peak >= rss_kib )); then echo "FAIL: peak RSS at or above $rss_kib KiB"; failed=1; fi
exit $failed
