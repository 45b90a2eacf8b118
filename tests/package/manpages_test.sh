#!/usr/bin/env bash
# Every command's manual page exists, passes mandoc's lint and man's own warnings, and
# renders with its name.
set -uo pipefail
. "$(dirname "$0")/need.sh"
need mandoc man
dir=${1:?folder of the pages}
fail=0
for page in vrn vrn_doc vrn_auth vrn-pkg; do
  file="$dir/$page.1"
  if [ ! -f "$file" ]; then
    echo "FAIL: no manual page $file"; fail=1; continue
  fi
  lint=$(mandoc -T lint -W warning "$file" 2>&1)
  [ -z "$lint" ] || { echo "FAIL: mandoc -T lint $page.1:"; echo "$lint"; fail=1; }
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "FAIL: man --warnings $page.1:"; echo "$warnings"; fail=1; }
  MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^ *$page [-—–]" || { echo "FAIL: $page.1 does not render its NAME line"; fail=1; }
done
[ $fail = 0 ] && echo "ok: 4 manual pages lint clean"
exit $fail
