#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz (clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each one for a bounded time,
# starting from its committed seed corpus in fuzz/corpus/<target>/.
#
#   fuzz/run.sh [seconds-per-target] [target...]
#
# Default: 45 seconds for every target. Exits non-zero when any target finds
# a crash, a sanitizer report, a broken property, a leak or an input slower
# than 10 seconds; the input is kept as build-fuzz/fuzz-work/<target>/findings/*
# and can be replayed with: build-fuzz/fuzz/<target> <that file>
set -uo pipefail

seconds=${1:-45}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KVELDOR_FUZZ_BUILD:-$root/build-fuzz}
all_targets=(request_file_fuzzer setup_file_fuzzer whitepages_fuzzer rotation_fuzzer callbook_reply_fuzzer import_repair_fuzzer
             samdriver_request_fuzzer wp_sys_fuzzer bpq_white_pages_fuzzer country_file_fuzzer
             ised_list_fuzzer wp_state_fuzzer search_index_fuzzer
             fbb_request_fuzzer fbb_import_fuzzer bpq_export_fuzzer bpq_import_fuzzer)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

command -v clang++ >/dev/null || { echo "fuzz/run.sh: clang++ is needed (apt-get install clang)" >&2; exit 2; }
cmake -S "$root" -B "$build" -DKVELDOR_FUZZ=ON -DKVELDOR_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 2
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}" >/dev/null || {
  echo "fuzz/run.sh: building the fuzz targets failed" >&2
  exit 2
}

failed=()
for target in "${targets[@]}"; do
  work=$build/fuzz-work/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings"
  echo "== $target: ${seconds}s"
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$work/findings/" "$work/corpus" "$root/fuzz/corpus/$target" >"$work/log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^#[0-9]+ *DONE' "$work/log" | tail -2
  else
    echo "!! $target found something; the last lines of $work/log:"
    tail -40 "$work/log"
    ls "$work/findings"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz/run.sh: findings in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz/run.sh: no findings in ${targets[*]}"
