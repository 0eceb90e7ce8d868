#!/bin/sh
# --help and --version of every program, run in a BBS directory holding a
# request file: status 0, the text on standard output, every file left as it
# was. Unknown options of the tools: status 2 and one line of usage.
#   help_test.sh VERSION BBS-DIR KVELDOR TOOL...
set -eu
version=$1 bbs=$2 kveldor=$3
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cp -r "$bbs" "$work/bbs"
[ -f "$work/bbs/TOLMA.IN" ] || fail "$bbs holds no request file"
listing() { (cd "$work/bbs" && find . -print0 | sort -z | xargs -0 ls -ld --time-style=+%s.%N | awk '{print $1, $5, $6, $NF}';
             find . -type f -print0 | sort -z | xargs -0 cksum); }
listing >"$work/before"

for program in "$@"; do
  name=$(basename "$program")
  for option in --help -h --version; do
    status=0
    (cd "$work/bbs" && "$program" $option >"$work/out" 2>"$work/err") || status=$?
    [ "$status" = 0 ] || fail "$name $option: exit status $status"
    [ ! -s "$work/err" ] || fail "$name $option wrote to standard error: $(cat "$work/err")"
    case $option in
      --version) [ "$(cat "$work/out")" = "$name $version" ] || fail "$name --version printed: $(cat "$work/out")" ;;
      *) grep -q "^Usage: $name" "$work/out" || fail "$name $option printed no usage"
         grep -qi "exit status" "$work/out" || fail "$name $option names no exit status" ;;
    esac
  done
  listing >"$work/after"
  cmp -s "$work/before" "$work/after" || { diff "$work/before" "$work/after" >&2; fail "$name changed files"; }
  [ "$program" = "$kveldor" ] && continue
  status=0
  "$program" --no-such-option >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 2 ] || fail "$name --no-such-option: exit status $status, not 2"
  [ "$(wc -l <"$work/err")" = 1 ] && grep -q "^usage: $name" "$work/err" || fail "$name --no-such-option: $(cat "$work/err")"
done

# Any other tail keeps its meaning: this one uses the default request file.
(cd "$work/bbs" && "$kveldor" --help me >/dev/null) || fail "kveldor --help me: exit status $?"
[ ! -e "$work/bbs/TOLMA.IN" ] && [ -s "$work/bbs/TOLMA.OUT" ] || fail "kveldor --help me did not answer TOLMA.IN"
echo "program help: passed"
