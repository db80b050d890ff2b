#!/bin/sh
# Prints the time every file of the package carries (SOURCE_DATE_EPOCH), so that two packages
# made from one commit are the same bytes: the last commit's time, else (an unpacked source
# without git) the time of the changelog's entry.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
git -C "$here" log -1 --format=%ct 2>/dev/null && exit 0
# The trailer line: " -- <maintainer>  <date>".
entry=$(sed -n 's/^ -- .*  \(.*\)$/\1/p' "$here/changelog.in")
if [ -z "$entry" ]; then
  echo "source-date-epoch.sh: no date in $here/changelog.in" >&2
  exit 1
fi
date -d "$entry" +%s
