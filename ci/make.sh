#!/bin/sh
# make on a Debian 12 that may lack it: installs the Debian packages of
# ci/packages that are missing (make among them; as root with apt-get, else
# through sudo, else names the command to run), then runs make with the
# arguments given in the tree's top folder.
#   sh ci/make.sh demo
#   sh ci/make.sh test
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
sh "$top/ci/install-packages.sh"
cd "$top"
exec make "$@"
