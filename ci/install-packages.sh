#!/bin/sh
# Installs the Debian packages of ci/packages that are missing: as root with
# apt-get, else through sudo, else names the command to run.
#   install-packages.sh        the packages for building and testing
#   install-packages.sh --ci   those and the ones marked "ci"
set -eu
list=$(dirname "$0")/packages
want=$(if [ "${1:-}" = --ci ]; then sed -e 's/#.*//' "$list" | awk 'NF {print $1}'
       else sed -e 's/#.*//' "$list" | awk 'NF == 1 {print $1}'; fi)
missing=
for pkg in $want; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $pkg"
done
[ -n "$missing" ] || exit 0
echo "Installing missing Debian packages:$missing"
if [ "$(id -u)" = 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
elif command -v sudo >/dev/null 2>&1; then
  sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
else
  echo "Cannot install them (not root, no sudo). As root, run:" >&2
  echo "  apt-get install$missing" >&2
  exit 1
fi
