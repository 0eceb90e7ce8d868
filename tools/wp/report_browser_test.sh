#!/bin/sh
# The report page in a real browser: headless Chromium renders the page of
# white pages made here, the DOM it built holds every chart with the counts
# it should show, and its screenshot is a PNG with more in it than a blank
# page's. Skipped (77) without Chromium, unless KVELDOR_REQUIRE_BROWSER=1.
#   report_browser_test.sh KVELDOR-WP
set -eu
tool=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  [ "${KVELDOR_REQUIRE_BROWSER:-}" = 1 ] && fail "no chromium, and KVELDOR_REQUIRE_BROWSER is set"
  echo "chromium not installed: skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sandbox=
[ "$(id -u)" = 0 ] && sandbox=--no-sandbox
# Flags: nothing fetched, nothing kept between runs.
render() {  # profile-name chromium-arguments...
  profile=$1
  shift
  timeout 120 "$browser" --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$work/profile-$profile" $sandbox "$@" 2>/dev/null
}

mkdir "$work/bbs"
printf 'Q1BBS\r\nWPSRV\r\n \r\nWP\\\r\n-\r\nWP@Q9BBS\r\n?\r\nWP REQUEST\r\n' >"$work/bbs/KVELDOR.CFG"
ago() { date -u -d "$1 days ago" +%y%m%d; }
today=$(date -u +%Y-%m-%d)
cat >"$work/updates.txt" <<EOF
SP WP < Q3BBS
WP Update
On $(ago 5) W9AAA/U @ Q3BBS zip ? Ann ?
On $(ago 40) W9AAB/U @ Q3BBS zip ? Bob ?
On $(ago 100) W9AAC/G @ Q3BBS zip ? Cy ?
On $(ago 400) W9AAD/G @ Q3BBS zip ? Di ?
On $(ago 400) W9AAE/I @ Q3BBS zip ? Ed ?
On $(ago 800) W9AAF/U @ Q3BBS zip ? Flo ?
On $(ago 1) Q3BBS/I @ Q3BBS zip ? ? ?
On $(date -u -d '5 days' +%y%m%d) W9AAG/U @ Q3BBS zip ? Gus ?
On $(ago 1) W9AAH/U @ Q3BBS zip ? Bartholomew12 ?
/EX
EOF
"$tool" -C "$work/bbs" import-updates "$work/updates.txt" >"$work/out" || fail "import: $(cat "$work/out")"
"$tool" -C "$work/bbs" set W9AAI name=Ivy >>"$work/out" || fail "set: $(cat "$work/out")"
# The activity log: today two found, one forwarded, one not recognized; one found yesterday.
md() { date -u -d "$1" +%m-%d-%Y; }
sep=------------------------------------------------------------------
{
  printf 'SP Q1BBS < WPSRV\r\nKVELDOR log >%s 00:00:00\r\n\r\n' "$(md '1 day ago')"
  printf '%s 10:00:00 W1AW  ** OK **\r\nRefer to message SP WPSRV < N0CALL\r\n\r\n%s\r\n' "$(md '1 day ago')" $sep
  printf '%s 10:00:00 W1AW  ** OK **\r\nRefer to message SP WPSRV < N0CALL\r\n\r\n%s\r\n' "$(md today)" $sep
  printf '%s 10:01:00 W9AAA  ** OK **\r\nRefer to message SP WPSRV < N0CALL\r\n\r\n%s\r\n' "$(md today)" $sep
  printf '%s 10:02:00 K2ABC  ** OK **\r\nRefer to message SP WPSRV < N0CALL\r\nForwarded The Following to WP@Q9BBS\r\n :K2ABC\r\n%s\r\n' "$(md today)" $sep
  printf '%s 10:03:00 HELLO  ** Not recognized  **\r\nRefer to message SP WPSRV < N0CALL\r\n\r\n%s\r\n' "$(md today)" $sep
} >"$work/bbs/KVELDOR.LOG"
"$tool" -C "$work/bbs" report --html "$work/report.html" >"$work/text" || fail "report: $(cat "$work/text")"

render dom --dump-dom "file://$work/report.html" >"$work/dom.html" || fail "chromium --dump-dom failed"
grep -q '</html>' "$work/dom.html" || fail "chromium gave no DOM"
# One chart's part of the DOM.
chart() { sed -n "/<svg id=\"chart-$1\"/,/<\/svg>/p" "$work/dom.html"; }
expect() {  # chart label total [series=count...]
  id=$1 label=$2 total=$3
  shift 3
  bar=$(chart "$id" | grep -F "data-label=\"$label\" data-total=\"$total\"") ||
    fail "chart $id: no bar \"$label\" of $total: $(chart "$id" | grep -F "data-label=\"$label\"")"
  for part in "$@"; do
    printf '%s' "$bar" | grep -qF "data-series=\"${part%=*}\" data-count=\"${part#*=}\"" ||
      fail "chart $id, bar $label: no $part in $bar"
  done
}
for id in age type source imports requests; do chart $id | grep -q '<rect' || fail "chart $id is not in the DOM"; done
expect age "up to 30 days" 2
expect age "31 to 90 days" 1
expect age "91 to 365 days" 1
expect age "1 to 2 years" 2
expect age "over 2 years" 1
expect age "no date" 0
expect type U 4
expect type G 2
expect type I 1
expect type "not known" 0
expect source updates 6
expect source sysop 1
expect source fbb 0
expect imports "$today" 9 imported=6 changed=0 refused=3
expect requests "$today" 4 found=2 "not found (forwarded)=1" "not recognized=1"
expect requests "$(date -u -d '1 day ago' +%Y-%m-%d)" 1 found=1
[ "$(chart imports | grep -c 'class="bar"')" = 30 ] || fail "the imports chart does not show 30 days"
grep -q '<tr><td>future-date</td><td>1</td></tr>' "$work/dom.html" || fail "no future-date refusal in the table"
grep -q '<tr><td>G and I older than 90 days</td><td>3</td></tr>' "$work/dom.html" || fail "expire table"
grep -q '<script' "$work/dom.html" && fail "the page holds a script"
grep -Eq '(src|href)="(https?:)?//' "$work/dom.html" && fail "the page refers to something outside"
grep -q 'Expire would remove: 4 ' "$work/text" || fail "text report: $(cat "$work/text")"

printf '<!DOCTYPE html><html><body></body></html>\n' >"$work/blank.html"
render shot --window-size=1200,1800 --screenshot="$work/shot.png" "file://$work/report.html" >/dev/null ||
  fail "chromium --screenshot failed"
render blank --window-size=1200,1800 --screenshot="$work/blank.png" "file://$work/blank.html" >/dev/null ||
  fail "chromium --screenshot of a blank page failed"
[ "$(head -c 8 "$work/shot.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the screenshot is no PNG"
shot=$(wc -c <"$work/shot.png") blank=$(wc -c <"$work/blank.png")
[ "$shot" -gt $((blank * 4)) ] || fail "the screenshot ($shot bytes) shows little more than a blank page ($blank bytes)"
if [ -n "${KVELDOR_KEEP_SCREENSHOT:-}" ]; then cp "$work/shot.png" "$KVELDOR_KEEP_SCREENSHOT"; fi
echo "report page: every chart in Chromium's DOM with its counts; screenshot $shot bytes (blank page $blank)"
