#!/usr/bin/env bash
# Cross-builds Kveldor for ARCH (armhf or arm64) with Debian's cross toolchain, runs the unit and
# end-to-end tests under qemu-user, and checks that the example run gives the same files as the
# native build.
#
#   ci/cross-test.sh ARCH        (from the top of the tree; JOBS sets the parallel jobs)
#
# Needs crossbuild-essential-ARCH, qemu-user, qemu-user-binfmt and libgtest-dev, libgmock-dev,
# libsqlite3-dev and libconfig++-dev for ARCH (dpkg --add-architecture ARCH first); .ci/run installs
# them. The native build (build/) is made with `make build` when it is missing.
#
# Left to the native run: the kill tests (ptrace through strace), the real-FBB and real-LinBPQ tests
# (namespaces, the BBS programs), the HostileInput tests (they exec the kveldor binary and measure
# its memory), and the integrity harnesses (overlapping runs, imports beside lookups, read-only white
# pages: they test the kernel's locks, renames and permissions under many runs of the binary, not the
# target). The round trips of kveldor-wp run the tool under the emulator named in
# KVELDOR_TEST_EMULATOR; the shell tests of kveldor-callbook are run here with a wrapper that runs
# the tool under the emulator. Tests that execute target programs directly (the adapters' server
# runs, the install and first-run scripts) need the kernel to hand such programs to qemu
# (binfmt_misc); the script registers the emulator there when it is not yet, and fails when it
# cannot.
#
# The target programs use the ARCH C library installed beside the native one (multiarch), not the
# cross toolchain's copy: with qemu-user's -L prefix a forked child dies at once on this kernel.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
case "$arch" in
  armhf) triplet=arm-linux-gnueabihf qemu=qemu-arm ;;
  arm64) triplet=aarch64-linux-gnu qemu=qemu-aarch64 ;;
  *) echo "usage: ci/cross-test.sh armhf|arm64" >&2; exit 2 ;;
esac
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
build=build-$arch
native=${BUILD:-build}
start=$SECONDS

for tool in "$triplet-g++" "$qemu"; do
  command -v "$tool" >/dev/null || { echo "cross-test: $tool is missing" >&2; exit 1; }
done

excluded='^(kill_test|fbb_kill_test|bpq_kill_test|callbook_kill_test|callbook_ised_kill_test|wp_kill_test|wp_index_kill_test|fbb_real_bbs|bpq_real_bbs|callbook_tool_examples|callbook_import_examples|race_test|wp_import_test|read_only_wp_files|read_only_wp_mount|in_place_wp_test|mapped_wp_test)$|^HostileInput\.'
# qemu-user runs the child of posix_spawn as a forked copy, so a program that cannot be executed
# shows as status 127 instead of a failure to start: that case is checked natively.
excluded="$excluded|^ServerProcessTest\.AServerThatCannotStartOrIsKilledIsAFailure$"

# The kernel runs target programs under qemu when binfmt_misc knows the emulator.
binfmt=/proc/sys/fs/binfmt_misc
entry=qemu-${qemu#qemu-}
if [ ! -e "$binfmt/$entry" ]; then
  [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
  [ -w "$binfmt/register" ] && [ -f "/usr/lib/binfmt.d/$entry.conf" ] &&
    cat "/usr/lib/binfmt.d/$entry.conf" >"$binfmt/register" 2>/dev/null || true
fi
if [ ! -e "$binfmt/$entry" ]; then
  echo "cross-test $arch: cannot register $qemu with binfmt_misc (needs root and qemu-user-binfmt);" \
       "tests execute target programs directly" >&2
  exit 1
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/ci/toolchain-$arch.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 || { tail -50 "$build/build.log"; exit 1; }
echo "cross-test $arch: built in $((SECONDS - start)) s"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
emulate="$work/emulate"
printf '#!/bin/sh\nexec %s "$@"\n' "$qemu" >"$emulate"
chmod +x "$emulate"
printf '#!/bin/sh\nexec %s %s "$@"\n' "$emulate" "$PWD/$build/tools/callbook/kveldor-callbook" >"$work/callbook"
chmod +x "$work/callbook"

(cd "$build" && KVELDOR_TEST_EMULATOR="$emulate" ctest --output-on-failure --timeout 300 -j "$jobs" -E "$excluded")
sh tools/callbook/examples_test.sh "$work/callbook" examples/callbook
sh tools/callbook/uls_examples_test.sh "$work/callbook" examples/uls
echo "cross-test $arch: tests done at $((SECONDS - start)) s"

# The example run (the `make demo` directory, with its callbook) through both builds.
[ -x "$native/src/run/kveldor" ] || make build BUILD="$native" JOBS="$jobs" >/dev/null

demo_run() {  # demo_run DIR CALLBOOK-TOOL KVELDOR...
  local dir=$1 callbook=$2
  shift 2
  cp -r examples/bbs "$dir"
  sh examples/callbook/build.sh "$callbook" "$dir/CALLBOOK.DB" >/dev/null
  (cd "$dir" && SAMAPI_DB="$PWD/CALLBOOK.DB" "$@" >/dev/null)
}
demo_run "$work/native" "$PWD/$native/tools/callbook/kveldor-callbook" "$PWD/$native/src/run/kveldor"
demo_run "$work/$arch" "$work/callbook" "$emulate" "$PWD/$build/src/run/kveldor"

# Dates and times of the run (MM-DD-YYYY HH:MM:SS in the log) are the only expected difference.
mask() { sed -E 's#[0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}#DATE TIME#g' "$1"; }
status=0
files=$(cd "$work/native" && find . -type f | sort)
if [ "$files" != "$(cd "$work/$arch" && find . -type f | sort)" ]; then
  echo "cross-test $arch: the example runs left different files" >&2
  diff <(cd "$work/native" && find . -type f | sort) <(cd "$work/$arch" && find . -type f | sort) >&2 || true
  status=1
fi
for f in $files; do
  [ -f "$work/$arch/$f" ] || continue
  if ! cmp -s <(mask "$work/native/$f") <(mask "$work/$arch/$f"); then
    echo "cross-test $arch: $f differs from the native run" >&2
    diff <(mask "$work/native/$f") <(mask "$work/$arch/$f") | head -20 >&2 || true
    status=1
  fi
done
[ $status -eq 0 ] && echo "cross-test $arch: example outputs match the native run ($(echo "$files" | wc -l) files)"
echo "cross-test $arch: $((SECONDS - start)) s in all"
exit $status
