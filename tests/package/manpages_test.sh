#!/usr/bin/env bash
# Every manual page exists, passes mandoc's lint and man's own warnings, and renders
# with its name and the sections it must have; every page that one names in SEE ALSO
# exists too.
set -uo pipefail
. "$(dirname "$0")/need.sh"
need mandoc man
dir=${1:?folder of the pages}
fail=0
# page | its sections beyond NAME, SYNOPSIS and DESCRIPTION
declare -A sections=(
  [vrn.1]="ENVIRONMENT FILES EXIT_STATUS EXAMPLES SEE_ALSO AUTHORS BUGS"
  [vrn_doc.1]="ENVIRONMENT EXIT_STATUS EXAMPLES SEE_ALSO AUTHORS BUGS"
  [vrn_auth.1]="FILES EXIT_STATUS EXAMPLES SEE_ALSO AUTHORS BUGS"
  [vrn-pkg.1]="ENVIRONMENT EXIT_STATUS EXAMPLES SEE_ALSO AUTHORS BUGS"
  [vrn-markup.5]="SEE_ALSO AUTHORS BUGS"
)
for file_name in vrn.1 vrn_doc.1 vrn_auth.1 vrn-pkg.1 vrn-markup.5; do
  page=${file_name%.*}
  file="$dir/$file_name"
  if [ ! -f "$file" ]; then
    echo "FAIL: no manual page $file"; fail=1; continue
  fi
  lint=$(mandoc -T lint -W warning "$file" 2>&1)
  [ -z "$lint" ] || { echo "FAIL: mandoc -T lint $file_name:"; echo "$lint"; fail=1; }
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "FAIL: man --warnings $file_name:"; echo "$warnings"; fail=1; }
  MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^ *$page [-—–]" ||
    { echo "FAIL: $file_name does not render its NAME line"; fail=1; }
  for section in ${sections[$file_name]}; do
    grep -qx "\.Sh ${section//_/ }" "$file" || { echo "FAIL: $file_name has no ${section//_/ } section"; fail=1; }
  done
  # .Xr NAME SECTION of the package's own pages.
  while read -r _ name section _; do
    case $name in vrn*) [ -f "$dir/$name.$section" ] || { echo "FAIL: $file_name refers to $name($section), which is missing"; fail=1; } ;; esac
  done < <(grep '^\.Xr ' "$file")
done
# Quoted text with blanks and brackets renders as one quotation.
MANWIDTH=80 man -l "$dir/vrn-markup.5" 2>/dev/null | grep -qF "‘[ ] task’" ||
  { echo "FAIL: vrn-markup(5) does not show the task item as ‘[ ] task’"; fail=1; }
[ $fail = 0 ] && echo "ok: 5 manual pages lint clean"
exit $fail
