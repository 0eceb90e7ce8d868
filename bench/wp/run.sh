#!/usr/bin/env bash
# kveldor-wp on white pages of 100,000 records: a generated file of WP update
# messages is imported into empty white pages, imported again (nothing may be
# written), reported on, expired and reported on again. Prints the wall time and the peak
# resident memory (through the static kveldor-peak-rss wrapper) of each step
# and checks that a step writes only the files whose bytes it changes.
#
#   bench/wp/run.sh                  100,000 records
#   BENCH_WP_RECORDS=20000 bench/wp/run.sh
#
# Exit status 1 when a step takes BENCH_WP_SECONDS (default 5) or more, peaks
# at BENCH_WP_RSS_KB (default 65536) or more, or writes a file it leaves as it
# was. Builds what it needs in $BENCH_BUILD (default build-bench).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
records=${BENCH_WP_RECORDS:-100000}
seconds_limit=${BENCH_WP_SECONDS:-5}
rss_limit=${BENCH_WP_RSS_KB:-65536}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVELDOR_WERROR=ON -DKVELDOR_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target kveldor-wp kveldor-peak-rss >/dev/null
tool=$build/tools/wp/kveldor-wp
peak=$build/bench/kveldor-peak-rss

work=$(mktemp -d "${TMPDIR:-/tmp}/kveldor-wp-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bbs"
printf 'Q1BBS\r\nWPSRV\r\n \r\nWP\\\r\n-\r\nWP@Q9BBS\r\n?\r\nWP REQUEST\r\n' >"$work/bbs/KVELDOR.CFG"

# The dates of the last 800 days, then one update line per record: distinct
# calls of the form AB1CDE spread over the files, types U, G and I, a date
# from the list, a few fields.
for d in $(seq 0 799); do date -u -d "$d days ago" +%y%m%d; done >"$work/dates"
awk -v n="$records" 'BEGIN { srand(1993); L = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"; T = "UUGI" }
  { dates[NR - 1] = $0 }
  END {
    print "SB WP@WW < Q3BBS $WPBENCH\r"; print "WP Update\r"
    for (i = 0; i < n; i++) {
      k = i
      call = substr(L, k % 26 + 1, 1); k = int(k / 26)
      call = call substr(L, k % 26 + 1, 1); k = int(k / 26)
      call = substr(L, k % 26 + 1, 1) call; k = int(k / 26)
      call = substr(L, k % 26 + 1, 1) (k % 10) call
      call = "W" call
      printf "On %s %s/%s @ Q%dBBS zip %05d Op%d Town %d\r\n", dates[int(rand() * 800)], call,
             substr(T, int(rand() * 4) + 1, 1), i % 50, i % 100000, i % 1000, i % 5000
    }
    print "/EX\r"
  }' "$work/dates" >"$work/updates.txt"

status=0
# Runs a step; prints its time and peak memory and checks them.
step() {
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  "$peak" "$work/rss" "$tool" -C "$work/bbs" "$@" >"$work/$name.out" 2>&1 || { cat "$work/$name.out"; exit 1; }
  end=$(date +%s.%N)
  local took rss
  took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
  rss=$(cat "$work/rss")
  printf '%-16s %6.2f s  %6d KiB peak  %s\n' "$name" "$took" "$rss" "$(tail -1 "$work/$name.out")"
  if awk -v t="$took" -v l="$seconds_limit" 'BEGIN { exit !(t >= l) }'; then echo "  $name took $took s, limit $seconds_limit" >&2; status=1; fi
  if [ "$rss" -ge "$rss_limit" ]; then echo "  $name peaked at $rss KiB, limit $rss_limit" >&2; status=1; fi
}
# The files written since the marker, against those whose bytes changed.
sums() { (cd "$work/bbs/WP" && for f in *.WP; do echo "$f $(cksum <"$f")"; done) }
check_writes() {
  local name=$1 changed written
  changed=$(diff <(cat "$work/before") <(sums) | grep -c '^>' || true)
  written=$(cd "$work/bbs/WP" && find . -name '*.WP' -newer "$work/marker" | wc -l)
  if [ "$changed" != "$written" ]; then echo "  $name wrote $written files, $changed of them changed" >&2; status=1; fi
}

# Marks the files as they are before a step.
mark() { sums >"$work/before"; touch "$work/marker"; sleep 0.1; }

step import import-updates "$work/updates.txt"
mark
step "import again" import-updates "$work/updates.txt"
grep -q '^0 files written' "$work/import again.out" || { echo "  the second import wrote files" >&2; status=1; }
check_writes "import again"
mark
step report report --html "$work/report.html"
check_writes report
mark
step "expire --dry-run" expire --dry-run
check_writes "expire --dry-run"
mark
step expire expire
check_writes expire
step "report again" report
echo "records on file before expire: $(grep -o '^[0-9]* new' "$work/import.out")"
grep "^White pages" "$work/report again.out" | sed "s/.*: /records on file after expire: /"
exit $status
