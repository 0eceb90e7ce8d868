#!/bin/bash
# The README's two set-up commands on a fresh, minimal Debian 12: a minbase
# tree with git (debootstrap, from the Debian mirror this machine's apt uses)
# gets a clone of this checkout's commit and runs `sh ci/make.sh demo` and
# `sh ci/make.sh test` in it, once as root and once, in a second fresh tree,
# as a plain user who has sudo rights (the admin's part: sudo installed, the
# user added, a sudoers line without password since nobody types one here).
# Fails when either command fails in either tree. Needs root.
#
# The base tree is kept as a tarball in $KVELDOR_CI_CACHE (default
# /var/cache/kveldor-ci), named by the ISO week, the suite, the mirror and
# the packages, and made anew when absent; downloaded packages are kept
# there too (apt's archive folder of the trees), so a second run fetches
# nothing. One run at a time uses the cache. Everything runs in a mount and
# a process namespace of its own: when the script ends, however it ends, its
# processes are killed and the trees' mounts (/proc, /dev, /sys) go with
# them; a tree a killed run left on disk is removed by the next run.
#   fresh-debian.sh            both trees
#   fresh-debian.sh root|user  one of them
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" = 0 ] || { echo "fresh-debian: needs root" >&2; exit 1; }
say() { echo "fresh-debian: $*"; }

if [ -z "${KVELDOR_FRESH_NAMESPACE:-}" ]; then
  exec unshare --mount --propagation private --pid --fork --kill-child env KVELDOR_FRESH_NAMESPACE=1 bash "$0" "$@"
fi

suite=bookworm
include=git
# The first URI of the apt sources that hold the suite itself.
mirror=$(awk -v RS= '/Suites:[^\n]* '$suite'([ \n]|$)/ { for (i = 1; i < NF; i++) if ($i == "URIs:") { print $(i + 1); exit } }' \
  /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
mirror=${mirror:-http://deb.debian.org/debian}
cache=${KVELDOR_CI_CACHE:-/var/cache/kveldor-ci}
key=$(printf '%s %s minbase %s\n' "$suite" "$mirror" "$include" | sha256sum | cut -c1-12)
base=$cache/debian-$suite-minbase-$(date -u +%G-W%V)-$key.tar.gz
phases=${1:-root user}
case $phases in root | user | "root user") ;; *) echo "usage: fresh-debian.sh [root|user]" >&2; exit 2 ;; esac
commit=$(git -C "$top" rev-parse HEAD)

# One run at a time: the lock is held, by this script and everything it
# starts, to the end. The trees are unpacked in the cache's work folder;
# what a killed run left there is removed (its mounts went with its
# namespaces).
mkdir -p "$cache/apt-archives/partial"
exec 9>"$cache/lock"
flock 9
work=$cache/work
rm -rf --one-file-system "$work"
mkdir "$work"
# A tree is removed only once nothing is mounted in it: its bind mounts
# (the package cache) are on the same file system.
cleanup() {
  local t
  for t in "$work"/*/; do
    if mountpoint -q "$t" && ! umount -R "$t"; then
      say "$t is still mounted: $work left in place"
      return
    fi
  done
  rm -rf --one-file-system "$work"
  rm -f "$base.tmp"
}
trap cleanup EXIT

# The base tree: made once (written under a temporary name, synced and
# renamed into place), then unpacked for each phase. A tarball that a power
# cut left damaged is made anew.
if [ -f "$base" ] && ! gzip -t "$base" 2>/dev/null; then
  say "the cached base tree is damaged: made anew"
  rm -f "$base"
fi
if [ ! -f "$base" ]; then
  say "debootstrap $suite (minbase, $include) from $mirror"
  start=$SECONDS
  debootstrap --variant=minbase --include="$include" "$suite" "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -30 "$work/debootstrap.log" >&2; say "FAIL: debootstrap failed"; exit 1; }
  tar --numeric-owner -C "$work/base" -czf "$base.tmp" .
  sync "$base.tmp"
  mv "$base.tmp" "$base"
  sync "$cache"
  find "$cache" -maxdepth 1 -name "debian-$suite-minbase-*.tar.gz" ! -path "$base" -delete
  rm -rf --one-file-system "$work/base"
  say "base tree made in $((SECONDS - start)) s: $base"
else
  say "base tree from the cache: $base"
fi
git -C "$top" bundle create --quiet "$work/kveldor.bundle" HEAD

# Unpacks a fresh tree and mounts what a booted machine has: the tree itself
# (so that / is a mount point), /proc, /dev, /sys, the host's name service
# files for apt, and the cache of downloaded packages.
tree=
fresh_tree() {
  tree=$work/$1
  mkdir "$tree"
  tar --numeric-owner -C "$tree" -xzf "$base"
  mount --bind "$tree" "$tree"
  mount -t proc proc "$tree/proc"
  mount --rbind /dev "$tree/dev"
  mount --rbind /sys "$tree/sys"
  mount --bind "$cache/apt-archives" "$tree/var/cache/apt/archives"
  cp /etc/resolv.conf /etc/hosts "$tree/etc/"
  cp "$work/kveldor.bundle" "$tree/tmp/kveldor.bundle"
  chmod 644 "$tree/tmp/kveldor.bundle"
}
# Runs a shell command in the tree as root with a login's plain environment,
# or as the user dev through a login of that user.
as_root() {
  chroot "$tree" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    USER=root LOGNAME=root SHELL=/bin/sh /bin/sh -c "$1"
}
as_dev() { chroot "$tree" /usr/bin/env -i /usr/sbin/runuser -l dev -c "$1"; }
# The README's two commands in a clone of the commit in the home folder,
# each timed; the first failure ends the script.
run_commands() {
  local as=$1 who=${1#as_}
  $as 'cd && git -c advice.detachedHead=false clone --quiet /tmp/kveldor.bundle kveldor' || { say "FAIL: git clone as $who"; exit 1; }
  for command in "sh ci/make.sh demo" "sh ci/make.sh test"; do
    local start=$SECONDS log=$work/$who-${command##* }.log
    if ! $as "cd ~/kveldor && ${JOBS:+JOBS=$JOBS }$command" >"$log" 2>&1; then
      tail -60 "$log" >&2
      say "FAIL: '$command' as $who ($((SECONDS - start)) s)"
      exit 1
    fi
    say "'$command' as $who passed ($((SECONDS - start)) s)"
  done
  # ctest's closing lines, with the tests that skipped here.
  sed -n '/tests passed, /,/^Total Test time/p; /did not run:/,/^$/p' "$log"
}

for phase in $phases; do
  start=$SECONDS
  fresh_tree "$phase"
  case $phase in
  root)
    run_commands as_root
    ;;
  user)
    # The admin gives the developer sudo rights.
    as_root 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq sudo >/dev/null &&
      useradd -m -s /bin/bash dev && echo "dev ALL=(ALL) NOPASSWD: ALL" >/etc/sudoers.d/dev &&
      chmod 440 /etc/sudoers.d/dev' >"$work/admin.log" 2>&1 || { cat "$work/admin.log" >&2; say "FAIL: sudo set-up"; exit 1; }
    run_commands as_dev
    ;;
  esac
  umount -R "$tree"
  rm -rf --one-file-system "$tree"
  say "$phase: both commands passed on a fresh Debian 12 in $((SECONDS - start)) s (commit $commit)"
done
